// Pure pieces of the view: cell texts, size texts, preview fitting.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "app/view/file_size_text.h"
#include "app/view/preview_fit.h"
#include "app/view/queue_texts.h"
#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace pelicarta {
namespace {

// A state of nullopt stands for a row with no state; display is the cell text and editing the
// EditRole text.
struct EstadoCase {
    std::optional<std::int16_t> estado;
    const char* msg;
    std::uint8_t percent;
    const char* display;
    const char* editing;
};

TEST(QueueTexts, EstadoTextForEveryState) {
    // Both negative states give the error prefix followed by the message, so -5 with an empty
    // message gives just "Erro: ". Both states above 2 give the generic text with their number,
    // and a percent of 255 is printed as it is.
    const EstadoCase cases[] = {
        {std::nullopt, "", 0, "", ""},
        {0, "", 0, "Aguardando...", "0"},
        {1, "", 37, "Transferindo... (37%)", "1"},
        {1, "", 255, "Transferindo... (255%)", "1"},
        {2, "", 0,
         "Conclu\xED"
         "do",
         "2"},
        {-1, "Sem conex\xE3o.", 0, "Erro: Sem conex\xE3o.", "-1"},
        {-5, "", 0, "Erro: ", "-5"},
        {3, "", 0, "Outro - 3", "3"},
        {7, "", 0, "Outro - 7", "7"},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with the display text expected for that case.
        SCOPED_TRACE(c.display);
        EXPECT_EQ(memArquivosEstadoGetText(c.estado, c.msg, c.percent, true), c.display);
        EXPECT_EQ(memArquivosEstadoGetText(c.estado, c.msg, c.percent, false), c.editing);
    }
}

// Display keeps the text after the last '/', so a path ending in a slash, or an empty path, gives
// an empty name. Editing always returns the path unchanged.
TEST(QueueTexts, ArquivoShowsFileNamePartForDisplayAndWholePathForEditing) {
    const struct {
        const char* path;
        const char* display;
    } cases[] = {
        {"/home/ana/fotos/praia.jpg", "praia.jpg"},
        {"praia.jpg", "praia.jpg"},
        {"/fotos.novas/", ""},
        {"", ""},
        {"C:\\fotos\\a.jpg", "C:\\fotos\\a.jpg"},  // "\" is no delimiter on POSIX
    };
    for (const auto& c : cases) {
        EXPECT_EQ(memArquivosArquivoGetText(c.path, true), c.display) << c.path;
        EXPECT_EQ(memArquivosArquivoGetText(c.path, false), c.path);
    }
}

// Below 1024 bytes the size is given in bytes, and below 1048576 it is given in Kb with the
// separator between thousands, as in 1048575 giving 1.024 Kb. No unit goes above Mb, so 1 TiB is
// 1.048.576 Mb. The cases pin the rounding points: 1534 gives 1 Kb and 1535 gives 2, while 1571815
// gives 1 Mb and 1571816 gives 2.
TEST(FileSizeText, SizesInWordsWithDotAsSeparator) {
    const struct {
        std::uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1 Kb"},
        {1534, "1 Kb"},
        {1535, "2 Kb"},
        {153600, "150 Kb"},
        {1048575, "1.024 Kb"},
        {1048576, "1 Mb"},
        {1572863, "2 Mb"},
        {1572864, "2 Mb"},
        {1572864 - 1049, "1 Mb"},
        {1572864 - 1048, "2 Mb"},
        {1099511627776ULL, "1.048.576 Mb"},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeText(c.size, "."), c.text) << c.size;
}

TEST(FileSizeText, ReadsTheFileAndFailsWhenItCannotBeOpened) {
    test::TempDir dir;
    dir.write("a.jpg", std::string(1535, 'x'));
    // 1535 bytes is the smallest size that shows as 2 Kb in the table above.
    EXPECT_EQ(FileSizeText(dir.file("a.jpg"), "."), "2 Kb");
    try {
        FileSizeText(dir.file("missing.jpg"), ".");
        ADD_FAILURE() << "no error for a missing file";
    } catch (const Error& e) {
        // The error message quotes the full path that could not be opened.
        EXPECT_EQ(std::string(e.what()), "N\xE3o foi poss\xEDvel abrir o arquivo \"" +
                                             dir.file("missing.jpg") +
                                             "\": confira se ele ainda existe e se pode ser lido");
    }
    // The user's locale decides the separator; below 1 Kb there is none anyway.
    dir.write("b.jpg", std::string(10, 'x'));
    EXPECT_EQ(FileSizeText(dir.file("b.jpg")), "10 bytes");
}

// A picture larger than 105 pixels on a side is scaled so that its longer side becomes 105, and
// the other side is cut down, not rounded. For 800x600, 600*105/800 = 78.75 gives 78, and 106x10
// gives 9. For 5000x10 the 0.21 still gives 1, and a picture of 0x0 stays 0x0.
TEST(PreviewFit, LargerPicturesShrinkKeepingProportionsSmallerOnesStay) {
    const struct {
        int w, h;
        PreviewSize fit;
    } cases[] = {
        {800, 600, {105, 78}},  {600, 800, {78, 105}},   {105, 105, {105, 105}},
        {106, 106, {105, 105}}, {50, 40, {50, 40}},      {1, 1, {1, 1}},
        {106, 10, {105, 9}},    {4000, 3000, {105, 78}}, {5000, 10, {105, 1}},
        {0, 0, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(fitPreview(c.w, c.h), c.fit) << c.w << "x" << c.h;
}

}  // namespace
}  // namespace pelicarta
