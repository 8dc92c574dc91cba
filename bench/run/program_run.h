#pragma once
// One pass of the program: the photos queued for one gallery and one whole
// "Transferir" command (UploadRun over the real FTP, HTTP and image clients),
// each service timed by a forwarding decorator.
#include <string>
#include <vector>

#include "bench/run/bench_world.h"

namespace pelicarta::bench {

// faithfulPreparation: the preparation cannot plan a reduced decode, so every
// photo is decoded at full size (the reference's preparation).
PassResult runProgram(const BenchWorld& world, const std::vector<std::string>& photos, int gallery,
                      bool faithfulPreparation);

}  // namespace pelicarta::bench
