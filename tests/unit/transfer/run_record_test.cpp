// The run's record: the summary the status line shows, the whole error text
// of each row, and the lines appended to the log file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "text/cp1252.h"
#include "transfer/run_record.h"

namespace pelicarta {
namespace {

// The first argument is the sent count and the second the failed count; "foto enviada" is singular
// only for exactly one, and the error clause appears only when the failed count is nonzero, even
// when nothing was sent.
TEST(RunSummaryText, CountsSentAndFailed) {
    EXPECT_EQ(runSummaryText(198, 2), "198 fotos enviadas, 2 com erro");
    EXPECT_EQ(runSummaryText(1, 0), "1 foto enviada");
    EXPECT_EQ(runSummaryText(0, 3), "0 fotos enviadas, 3 com erro");
    EXPECT_EQ(runSummaryText(3, 0), "3 fotos enviadas");
}

// A failed row: -1 in the sixth field with a nonempty text, and gallery 12 and the names b-6.jpg,
// th-b-6.jpg that the expected log line repeats.
EntryOutcome failed(std::int32_t id, const std::string& text) {
    return {id, "/home/u/fotos/b.jpg", 12, "b-6.jpg", "th-b-6.jpg", -1, text};
}

TEST(RunRecord, KeepsTheWholeErrorTextOfEachRowUntilItIsSent) {
    // An empty log path and a fixed clock: this test only reads the error texts kept in memory.
    RunRecord record("", [] { return std::string("t"); });
    // 250 characters, so a shortened copy would fail the comparison.
    const std::string longText(250, 'x');
    record.entryFinished(failed(7, longText));
    EXPECT_EQ(record.errorText(7), longText);
    // A row that never failed reads as the empty text.
    EXPECT_EQ(record.errorText(8), "");
    // The same row finishing again with 2 in the sixth field and no text clears its error.
    record.entryFinished({7, "/home/u/fotos/b.jpg", 12, "b-9.jpg", "th-b-9.jpg", 2, ""});
    EXPECT_EQ(record.errorText(7), "");
}

TEST(RunRecord, AppendsEachRunToTheLogInUtf8) {
    test::TempDir dir;
    const std::string log =
        dir.file("dados/pelicarta/transferencias.log");  // folders made on demand
    // Two records on one path; the file must end up as the one-run block twice, so each run
    // appends and never truncates.
    for (int run = 0; run < 2; ++run) {
        RunRecord record(log, [] { return std::string("2026-12-15 10:30:00"); });
        record.runStarted(2);
        record.entryFinished(
            {1, "/home/u/fotos/ação.jpg", 12, "acao-5.jpg", "th-acao-5.jpg", 2, ""});
        // Error and notice texts go in as Windows-1252 and must come out of the log as UTF-8
        // ("permissão", "não").
        record.entryFinished(
            failed(2, utf8ToCp1252("O servidor FTP recusou o arquivo (550 Sem permissão.)")));
        record.runNotice(utf8ToCp1252("O servidor não aceita mais conexões."));
        // A name that is not UTF-8 is the system's 8-bit text.
        record.entryFinished(
            {3, "/home/u/fotos/caf\xE9.jpg", 12, "caf\xE9-7.jpg", "th-caf\xE9-7.jpg", 2, ""});
        // runEnded(2, 1) gives the same words as runSummaryText(2, 1) on the "==" end line,
        // followed by an empty line.
        record.runEnded(2, 1);
        EXPECT_TRUE(record.writable());
    }
    // Rows pad the state to one width ("Concluído  ", "Erro       "); the error text sits four
    // spaces in under its row, a run notice three spaces in with its own timestamp, and the 0xE9
    // byte of café is read as Windows-1252 and written as UTF-8.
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
    // A plain file where the log's folder must be created makes every write fail.
    dir.write("arquivo", "x");  // a file where the log's folder should be
    RunRecord record(dir.file("arquivo/transferencias.log"), [] { return std::string("t"); });
    record.entryFinished(failed(3, "texto"));
    // writable() is false, but the error text of the row is still kept.
    EXPECT_FALSE(record.writable());
    EXPECT_EQ(record.errorText(3), "texto");
}

TEST(RunRecord, IsPrivateNeverFollowsALinkAndEscapesControlCharacters) {
    test::TempDir dir;
    const std::string log = dir.file("transferencias.log");
    {
        // The inner scope ends the record before the file is read back.
        RunRecord record(log, [] { return std::string("t"); });
        // A line feed in a file name must not forge a line of its own.
        record.entryFinished({1, "/fotos/a\n2026 Conclu\xC3\xAD" "do.jpg", 12, "a-5.jpg",
                              "th-a-5.jpg", 2, ""});
        EXPECT_TRUE(record.writable());
    }
    // The LF becomes the four characters \x0A, so the forged "2026 Concluído" stays on the row's
    // own line, while the name's valid UTF-8 passes through as it is.
    EXPECT_EQ(test::readFile(log),
              "t  Concluído  galeria 12  /fotos/a\\x0A2026 Concluído.jpg -> a-5.jpg, th-a-5.jpg\n");
    struct stat info {};
    ASSERT_EQ(::stat(log.c_str(), &info), 0);
    // Only the owner may read and write the log.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link put where the log goes is not written through.
    const std::string secret = dir.file("segredo");
    dir.write("segredo", "nada");
    const std::string linked = dir.file("ligado.log");
    ASSERT_EQ(::symlink(secret.c_str(), linked.c_str()), 0);
    RunRecord record(linked, [] { return std::string("t"); });
    // Opening the log through the link fails: writable() turns false and the link's target keeps
    // "nada".
    record.runStarted(1);
    EXPECT_FALSE(record.writable());
    EXPECT_EQ(test::readFile(secret), "nada");
}

TEST(RunRecord, AFullLogGoesAsideReplacingTheOneBefore) {
    test::TempDir dir;
    const std::string log = dir.file("transferencias.log");
    // An older rotated log, which the rotation must overwrite.
    dir.write("transferencias.log.1", "o mais antigo\n");
    // A log of exactly kRotateBytes already counts as full.
    dir.write("transferencias.log", std::string(RunRecord::kRotateBytes, 'x'));
    RunRecord record(log, [] { return std::string("t"); });
    record.runStarted(1);
    // The fresh log holds only the new run's first line, and the full one now sits at ".1".
    EXPECT_EQ(test::readFile(log), "== t: transferência de 1 foto\n");
    EXPECT_EQ(test::readFile(log + ".1").size(), RunRecord::kRotateBytes);
}

// The program closed with "Sim" during a run, and killed during another: the
// record says what was sent, and which photos to queue again.
TEST(RunRecord, ARunCutShortSaysWhatWasNotSent) {
    test::TempDir dir;
    const std::string log = dir.file("transferencias.log");
    {
        RunRecord record(log, [] { return std::string("t"); });
        record.runStarted(3);
        record.entryStarted(1, "/fotos/a.jpg");
        record.entryFinished({1, "/fotos/a.jpg", 12, "a-5.jpg", "th-a-5.jpg", 2, ""});
        record.entryStarted(2, "/fotos/b.jpg");
        // One photo sent, b started and not finished, c never started; they give the three lines
        // under the "interrompida" end line.
        record.runCancelled({1, 0, {"/fotos/b.jpg"}, {"/fotos/c.jpg"}});
    }
    EXPECT_EQ(test::readFile(log),
              "== t: transferência de 3 fotos\n"
              "t  Enviando   /fotos/a.jpg\n"
              "t  Concluído  galeria 12  /fotos/a.jpg -> a-5.jpg, th-a-5.jpg\n"
              "t  Enviando   /fotos/b.jpg\n"
              "== t: interrompida ao fechar o programa: 1 foto enviada\n"
              "    interrompida (confira no site): /fotos/b.jpg\n"
              "    não enviada: /fotos/c.jpg\n\n");

    const std::string killed = dir.file("morto.log");
    {
        RunRecord record(killed, [] { return std::string("t"); });
        record.runStarted(3);
        record.entryStarted(1, "/fotos/a.jpg");
        record.entryFinished({1, "/fotos/a.jpg", 12, "a-5.jpg", "th-a-5.jpg", 2, ""});
        record.entryStarted(2, "/fotos/b.jpg");
        // c starts and finishes (failed) after b started, so b is the only row left without an
        // outcome.
        record.entryStarted(3, "/fotos/c.jpg");
        record.entryFinished({3, "/fotos/c.jpg", 12, "c-7.jpg", "th-c-7.jpg", -1, "falhou"});
        // Killed here: no end line.
    }
    const std::string before = test::readFile(killed);
    // Constructing the record alone, with no run call, appends the note for a run with no end
    // line, listing only rows started and never finished.
    RunRecord next(killed, [] { return std::string("depois"); });
    EXPECT_EQ(test::readFile(killed),
              before +
                  "== depois: a transferência anterior não terminou (o programa foi fechado de "
                  "repente); não é possível confirmar se estas fotos chegaram ao site:\n"
                  "    sem confirmação: /fotos/b.jpg\n\n");
    // Said once: the next start finds the note, not an unfinished run.
    const std::string noted = test::readFile(killed);
    RunRecord third(killed, [] { return std::string("t"); });
    // The third record finds the note after the last run and appends nothing.
    EXPECT_EQ(test::readFile(killed), noted);
}

}  // namespace
}  // namespace pelicarta
