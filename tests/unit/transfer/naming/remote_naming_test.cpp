/*
 * Tests the remote naming helpers. remoteBase must end a base in exactly one slash, and
 * workDirectory must take the private temp folder or throw. drawNameNumber must reseed before each
 * draw. nameEntry turns a local path, a drawn number and a gallery code into the photo and
 * thumbnail names, the local and remote paths, the directories and the registration address. The
 * tables give each expected string in full, so a change to any naming rule shows up as a concrete
 * mismatch.
 */
#include <gtest/gtest.h>

#include "platform/errors.h"

#include <string>
#include <vector>

#include "tests/support/doubles.h"
#include "transfer/naming/remote_naming.h"

namespace pelicarta {
namespace {

TEST(RemoteBase, EndsInExactlyOneSlash) {
    struct Case {
        std::string basePath, base;
    };
    // An empty base becomes "/", and a backslash does not count as a trailing separator.
    const Case cases[] = {
        {"/fotos", "/fotos/"},     {"/fotos/", "/fotos/"}, {"", "/"}, {"/", "/"},
        {"galerias", "galerias/"}, {"a\\b", "a\\b/"},
    };
    for (const auto& c : cases) EXPECT_EQ(remoteBase(c.basePath), c.base) << c.basePath;
}

TEST(WorkDirectory, ThePrivateFolderOrAnErrorNeverTheCurrentDirectory) {
    struct Case {
        std::string temp, current, workDir;
    };
    // A temp path without a trailing slash gains one. An empty temp path makes both workDirectory
    // and makeRunFolder throw, even when a current directory is known.
    const Case cases[] = {
        {"/run/user/1000/pelicarta/", "/home/u", "/run/user/1000/pelicarta/"},
        {"/home/u/.cache/pelicarta", "/home/u", "/home/u/.cache/pelicarta/"},
        {"", "/home/u", ""},
        {"", "/", ""},
    };
    for (const auto& c : cases) {
        test::FixedPaths paths(c.temp, c.current);
        if (c.workDir.empty()) {
            EXPECT_THROW(workDirectory(paths), Error) << c.current;
            EXPECT_THROW(makeRunFolder(paths), Error) << c.current;
        } else {
            EXPECT_EQ(workDirectory(paths), c.workDir) << c.temp;
        }
    }
}

// Logs each call and always returns 998, the largest value below the range of 999 that the test
// expects.
class ScriptedRandom : public RandomSource {
public:
    void seedFromClock() override { calls.push_back("seed"); }
    int next(int range) override {
        calls.push_back("next " + std::to_string(range));
        return 998;
    }
    std::vector<std::string> calls;
};

TEST(NameNumber, SeedsAnewBeforeEachDraw) {
    ScriptedRandom random;
    EXPECT_EQ(drawNameNumber(random), 998);
    EXPECT_EQ(drawNameNumber(random), 998);
    // The value from next comes back unchanged, and the clock seed runs before every draw, not
    // once.
    EXPECT_EQ(random.calls, (std::vector<std::string>{"seed", "next 999", "seed", "next 999"}));
}

struct EntryCase {
    std::string path;  // the OS's own bytes (UTF-8 as a rule)
    int random;
    std::int32_t code;
    std::string photo, localPhoto, remotePhoto, remoteThumb, registered, address;
};

class NameEntryTable : public ::testing::Test {
protected:
    TConfig config{"user", "secret", "ftp.example", "/fotos", "http://site.example/"};
    TSitePaths site{"galerias.php", "insere.php?galeria=", "&foto=", "thumbs"};
    const std::string base = "/fotos/";
    const std::string work = "/tmp/pelicarta-1000/";
};

TEST_F(NameEntryTable, WorkedExamples) {
    const std::string reg = "http://site.example/insere.php?galeria=";
    // For example, "Praia do Sol 2008.JPG" with 57 gives "praia-do-sol-57.JPG". The stem is cut to
    // 12 characters, so " 2008" is dropped; spaces become hyphens and A-Z is lowered. "-57" goes
    // before the first dot, and the extension keeps its case. "foto.final.jpg" shows that it is
    // the first dot: "foto-5.final.jpg".
    const EntryCase cases[] = {
        {"/home/u/Fotos/Praia do Sol 2008.JPG", 57, 12, "praia-do-sol-57.JPG",
         "praia-do-sol-57.JPG", "praia-do-sol-57.JPG", "th-praia-do-sol-57.JPG",
         "praia-do-sol-57.JPG", reg + "12&foto=praia-do-sol-57.JPG"},
        {"/home/u/foto.final.jpg", 5, 1, "foto-5.final.jpg", "foto-5.final.jpg", "foto-5.final.jpg",
         "th-foto-5.final.jpg", "foto-5.final.jpg", reg + "1&foto=foto-5.final.jpg"},
        {"/f/Fotografia_do_casamento.JPEG", 42, 3, "fotografia_d-42.JPEG", "fotografia_d-42.JPEG",
         "fotografia_d-42.JPEG", "th-fotografia_d-42.JPEG", "fotografia_d-42.JPEG",
         reg + "3&foto=fotografia_d-42.JPEG"},
        // Lowering touches A-Z only; the local file keeps the accents.
        {"/f/A\xC3\xA7\xC3\xA3o \xC3\x93tima.jpg", 7, 12, "a\xE7\xE3o-\xD3tima-7.jpg",
         "a\xC3\xA7\xC3\xA3o-\xC3\x93tima-7.jpg", "acao-Otima-7.jpg", "th-acao-Otima-7.jpg",
         "acao-Otima-7.jpg", reg + "12&foto=acao-Otima-7.jpg"},
        // CleanName makes the registered name differ from the stored one.
        {"/f/Foto$1 \xC2\xBA lugar.jpg", 300, 12, "foto$1-\xBA-lug-300.jpg",
         "foto$1-\xC2\xBA-lug-300.jpg", "foto$1-\xBA-lug-300.jpg", "th-foto$1-\xBA-lug-300.jpg",
         "foto1--lug-300.jpg", reg + "12&foto=foto1--lug-300.jpg"},
        {"/f/IMG.JPG", 0, -4, "img-0.JPG", "img-0.JPG", "img-0.JPG", "th-img-0.JPG", "img-0.JPG",
         reg + "-4&foto=img-0.JPG"},
        {"IMG.GIF", 998, 0, "img-998.GIF", "img-998.GIF", "img-998.GIF", "th-img-998.GIF",
         "img-998.GIF", reg + "0&foto=img-998.GIF"},
        // A file name that would change the query reaches the site encoded.
        {"/f/a&b#c+d%e.jpg", 9, 2, "a&b#c+d%e-9.jpg", "a&b#c+d%e-9.jpg", "a&b#c+d%e-9.jpg",
         "th-a&b#c+d%e-9.jpg", "a&b#c+d%e-9.jpg", reg + "2&foto=a%26b%23c%2Bd%25e-9.jpg"},
        {"/f/Stra\xC3\x9F"
         "e.jpg",
         1, 2,
         "stra\xDF"
         "e-1.jpg",
         "stra\xC3\x9F"
         "e-1.jpg",
         "stra\xDF"
         "e-1.jpg",
         "th-stra\xDF"
         "e-1.jpg",
         "stra\xDF"
         "e-1.jpg",
         reg + "2&foto=stra%DFe-1.jpg"},
        // Only "/" separates folders; ":" and "\" belong to the name on POSIX.
        {"/f/c:\\x\\.hidden.jpg", 3, 2, "c:\\x\\-3.hidden.jpg", "c:\\x\\-3.hidden.jpg",
         "c:\\x\\-3.hidden.jpg", "th-c:\\x\\-3.hidden.jpg", "c:\\x\\-3.hidden.jpg",
         reg + "2&foto=c%3A%5Cx%5C-3.hidden.jpg"},
        {"/f/noextension", 3, 2, "noextension-3", "noextension-3", "noextension-3",
         "th-noextension-3", "noextension-3", reg + "2&foto=noextension-3"},
        // A name on disk that is not UTF-8 is the system's 8-bit text.
        {"/f/P\xE3o de l\xF3.jpg", 57, 2, "p\xE3o-de-l\xF3-57.jpg",
         "p\xC3\xA3o-de-l\xC3\xB3-57.jpg", "pao-de-lo-57.jpg", "th-pao-de-lo-57.jpg",
         "pao-de-lo-57.jpg", reg + "2&foto=pao-de-lo-57.jpg"},
    };
    // The thumbnail name is the photo name with "th-" in front, and both local paths lie in the
    // work folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const RemoteNames n = nameEntry(c.path, c.random, c.code, base, work, config, site,
                                        ThumbFolderLayout::Backslash);
        EXPECT_EQ(n.photoName, c.photo);
        EXPECT_EQ(n.thumbName, "th-" + c.photo);
        EXPECT_EQ(n.localPhotoPath, work + c.localPhoto);
        EXPECT_EQ(n.localThumbPath, work + "th-" + c.localPhoto);
        EXPECT_EQ(n.remotePhotoName, c.remotePhoto);
        EXPECT_EQ(n.remoteThumbName, c.remoteThumb);
        EXPECT_EQ(n.photoDir, base + std::to_string(c.code) + "/");
        // In the backslash layout the thumbnail folder joins the code and Thumb with "\" rather
        // than a slash.
        EXPECT_EQ(n.thumbDir, base + std::to_string(c.code) + "\\thumbs");
        EXPECT_EQ(n.registeredName, c.registered);
        // The registered name is percent-encoded in the query; in the "a&b#c+d%e" case, "&"
        // becomes %26, "#" %23, "+" %2B and "%" %25.
        EXPECT_EQ(n.registrationAddress, c.address);
    }
}

// The base is used exactly as given, so "galerias/" stays relative. Subfolder joins Thumb with
// "/", and Backslash with "\".
TEST_F(NameEntryTable, DirectoriesFollowTheRemoteBaseAloneInEitherLayout) {
    using L = ThumbFolderLayout;
    struct Case {
        const char* base;
        std::int32_t code;
        const char* thumb;
        L layout;
        const char* photoDir;
        const char* thumbDir;
    };
    const Case cases[] = {
        {"galerias/", 7, "thumbs", L::Backslash, "galerias/7/", "galerias/7\\thumbs"},
        {"/", 2147483647, "thumbs", L::Backslash, "/2147483647/", "/2147483647\\thumbs"},
        {"/fotos/", 12, "thumbs", L::Backslash, "/fotos/12/", "/fotos/12\\thumbs"},
        {"/fotos/", 12, "thumbs", L::Subfolder, "/fotos/12/", "/fotos/12/thumbs"},
        {"galerias/", -4, "mini", L::Subfolder, "galerias/-4/", "galerias/-4/mini"},
        // Without a Thumb the subfolder layout puts the thumbnails beside the photos.
        {"/fotos/", 3, "", L::Subfolder, "/fotos/3/", "/fotos/3/"},
        {"/fotos/", 3, "", L::Backslash, "/fotos/3/", "/fotos/3\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " " + c.thumb + " " +
                     std::to_string(static_cast<int>(c.layout)));
        TSitePaths paths = site;
        paths.Thumb = c.thumb;
        const RemoteNames n =
            nameEntry("/f/a.jpg", 1, c.code, c.base, work, config, paths, c.layout);
        EXPECT_EQ(n.photoDir, c.photoDir);
        EXPECT_EQ(n.thumbDir, c.thumbDir);
        // The standalone thumbnailDirectory must agree with the thumbDir that nameEntry builds.
        EXPECT_EQ(thumbnailDirectory(c.base, c.code, c.thumb, c.layout), c.thumbDir);
        // The layout changes the directory only.
        const RemoteNames other = nameEntry("/f/a.jpg", 1, c.code, c.base, work, config, paths,
                                            c.layout == L::Backslash ? L::Subfolder : L::Backslash);
        EXPECT_EQ(other.remoteThumbName, n.remoteThumbName);
        EXPECT_EQ(other.registrationAddress, n.registrationAddress);
        // The two layouts differ even for an empty Thumb: "/fotos/3/" against "/fotos/3\".
        EXPECT_NE(other.thumbDir, n.thumbDir);
    }
}

// Both stems cut to "casamento-jo", so the folder, the letter case and the trailing digit are
// lost, and only the drawn number tells such files apart.
TEST_F(NameEntryTable, SameStemAndNumberGiveTheSameName) {
    const auto a = nameEntry("/f/Casamento Joana 1.jpg", 12, 1, base, work, config, site,
                             ThumbFolderLayout::Backslash);
    const auto b = nameEntry("/g/CASAMENTO JOANA 2.jpg", 12, 1, base, work, config, site,
                             ThumbFolderLayout::Backslash);
    EXPECT_EQ(a.photoName, "casamento-jo-12.jpg");
    EXPECT_EQ(a.photoName, b.photoName);
}

}  // namespace
}  // namespace pelicarta
