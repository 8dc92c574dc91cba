// The run's record: the summary the status line shows, the whole error text
// of each row, and the lines appended to the log file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/temp_dir.h"
#include "text/cp1252.h"
#include "transfer/run_record.h"

namespace pelicarta {
namespace {

TEST(RunSummaryText, CountsSentAndFailed) {
    EXPECT_EQ(runSummaryText(198, 2), "198 fotos enviadas, 2 com erro");
    EXPECT_EQ(runSummaryText(1, 0), "1 foto enviada");
    EXPECT_EQ(runSummaryText(0, 3), "0 fotos enviadas, 3 com erro");
    EXPECT_EQ(runSummaryText(3, 0), "3 fotos enviadas");
}

EntryOutcome failed(std::int32_t id, const std::string& text) {
    return {id, "/home/u/fotos/b.jpg", 12, "b-6.jpg", "th-b-6.jpg", -1, text};
}

TEST(RunRecord, KeepsTheWholeErrorTextOfEachRowUntilItIsSent) {
    RunRecord record("", [] { return std::string("t"); });
    const std::string longText(250, 'x');
    record.entryFinished(failed(7, longText));
    EXPECT_EQ(record.errorText(7), longText);
    EXPECT_EQ(record.errorText(8), "");
    record.entryFinished({7, "/home/u/fotos/b.jpg", 12, "b-9.jpg", "th-b-9.jpg", 2, ""});
    EXPECT_EQ(record.errorText(7), "");
}

TEST(RunRecord, AppendsEachRunToTheLogInUtf8) {
    test::TempDir dir;
    const std::string log =
        dir.file("dados/pelicarta/transferencias.log");  // folders made on demand
    for (int run = 0; run < 2; ++run) {
        RunRecord record(log, [] { return std::string("2026-12-15 10:30:00"); });
        record.runStarted(2);
        record.entryFinished(
            {1, "/home/u/fotos/ação.jpg", 12, "acao-5.jpg", "th-acao-5.jpg", 2, ""});
        record.entryFinished(
            failed(2, utf8ToCp1252("O servidor FTP recusou o arquivo (550 Sem permissão.)")));
        record.runNotice(utf8ToCp1252("O servidor não aceita mais conexões."));
        // A name that is not UTF-8 is the system's 8-bit text.
        record.entryFinished(
            {3, "/home/u/fotos/caf\xE9.jpg", 12, "caf\xE9-7.jpg", "th-caf\xE9-7.jpg", 2, ""});
        record.runEnded(2, 1);
        EXPECT_TRUE(record.writable());
    }
    const std::string one =
        "== 2026-12-15 10:30:00: transferência de 2 fotos\n"
        "2026-12-15 10:30:00  Concluído  galeria 12  /home/u/fotos/ação.jpg -> acao-5.jpg, "
        "th-acao-5.jpg\n"
        "2026-12-15 10:30:00  Erro       galeria 12  /home/u/fotos/b.jpg -> b-6.jpg, th-b-6.jpg\n"
        "    O servidor FTP recusou o arquivo (550 Sem permissão.)\n"
        "   2026-12-15 10:30:00: O servidor não aceita mais conexões.\n"
        "2026-12-15 10:30:00  Concluído  galeria 12  /home/u/fotos/café.jpg -> café-7.jpg, "
        "th-café-7.jpg\n"
        "== 2026-12-15 10:30:00: 2 fotos enviadas, 1 com erro\n\n";
    EXPECT_EQ(test::readFile(log), one + one);
}

TEST(RunRecord, AnUnwritableLogDoesNotStopTheRecord) {
    test::TempDir dir;
    dir.write("arquivo", "x");  // a file where the log's folder should be
    RunRecord record(dir.file("arquivo/transferencias.log"), [] { return std::string("t"); });
    record.entryFinished(failed(3, "texto"));
    EXPECT_FALSE(record.writable());
    EXPECT_EQ(record.errorText(3), "texto");
}

}  // namespace
}  // namespace pelicarta
