/*
 * Starts ftp_faulty.py with the fault's point and action, logging to server.log in the object's
 * own folder.
 */
#include "tests/integration/transfer/faults/faulty_ftp_server.h"

namespace pelicarta::test {

void FaultyFtpServer::start(const std::string& point, const std::string& action) {
    server_.start("ftp_faulty.py", {point, action, dir_.file("server.log")});
}

}  // namespace pelicarta::test
