/*
 * Builds zlib streams for the settings tests with zlib itself, so expected bytes never come from
 * the code under test, and sets up the SettingsTest fixture. zlibCompress and zlibUncompress are a
 * one-shot pair, and zlibBomb splices repeated deflate blocks into a huge but valid stream.
 * SettingsTest points XDG_CONFIG_HOME at its own config folder for its life and puts the old value
 * back afterwards.
 */
#include "tests/unit/settings/settings_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace pelicarta::test {

std::string zlibCompress(const std::string& text, int level) {
    // compressBound gives the worst-case output size; compress2 then lowers size to the bytes it
    // actually wrote, and resize keeps only those.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), text.size(), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

std::string zlibUncompress(const std::string& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw std::runtime_error("inflateInit failed");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    char buffer[4096];
    int rc = Z_OK;
    // Inflates 4096 bytes at a time until inflate stops returning Z_OK; input that ends before the
    // stream's end stops the loop with another code, which the check below turns into an
    // exception.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("not a complete zlib stream");
    return out;
}

std::string zlibBomb(int mib) {
    // After a full flush deflate starts afresh, so the block made from 1 MiB
    // of zeros after the first flush can be repeated as often as we like.
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<char> zeros(1 << 20, 0);
    std::vector<char> out(1 << 20);
    auto run = [&](int flush, std::size_t inSize) {
        z.next_in = reinterpret_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(inSize);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        return std::string(out.data(), out.size() - z.avail_out);
    };
    const int blocks = mib;
    // The first flushed run carries the zlib header and the first MiB; the second, starting
    // afresh, is the block to repeat. For mib 3 the result is first + block + block, three MiB in
    // all.
    std::string stream = run(Z_FULL_FLUSH, zeros.size());
    const std::string block = run(Z_FULL_FLUSH, zeros.size());
    for (int i = 2; i < blocks; ++i) stream += block;
    stream += block;
    std::string end = run(Z_FINISH, 0);
    deflateEnd(&z);
    // deflate saw two blocks; the trailer must sum all of them.
    const uLong one =
        adler32(1, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong sum = one;
    for (int i = 1; i < blocks; ++i)
        sum = adler32_combine(sum, one, static_cast<z_off_t>(zeros.size()));
    // Drops the four-byte trailer deflate wrote for the two MiB it saw and appends the Adler-32 of
    // all mib MiB, most significant byte first.
    end.resize(end.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8) end += static_cast<char>((sum >> shift) & 0xFF);
    return stream + end;
}

// The protector reads XDG_CONFIG_HOME at its first use, after this.
SettingsTest::SettingsTest() {
    // Remembers whether the variable existed, so the destructor can either restore it or remove
    // it.
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) {
        oldXdg_ = v;
        hadXdg_ = true;
    }
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
}

SettingsTest::~SettingsTest() {
    if (hadXdg_)
        ::setenv("XDG_CONFIG_HOME", oldXdg_.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

Settings SettingsTest::load() {
    Settings s;
    // Every field starts as junk, so a test can tell the fields LoadConfig wrote from those it
    // left alone.
    s.Config = {"junk", "junk", "junk", "junk", "junk"};
    s.ImageLimits = {1, 2, 3, 4, 5};
    file.LoadConfig(s);
    return s;
}

Settings SettingsTest::sample() const {
    Settings s;
    // Known values, including a password with '@' and a space, for writing and checking round
    // trips.
    s.Config = {"fotos", "s3nh@ secreta", "ftp.example.com.br", "/public_html/galerias",
                "http://example.com.br/"};
    s.ImageLimits = {800, 120, 600, 90, 123};
    return s;
}

}  // namespace pelicarta::test
