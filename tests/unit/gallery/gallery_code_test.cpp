#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "gallery/gallery_code.h"

namespace pelicarta {
namespace {

TEST(GalleryCode, ConversionLikeStrToInt) {
    struct Case { std::string text; std::optional<std::int32_t> value; };
    const Case cases[] = {
        {"12", 12},
        {"0", 0},
        {"007", 7},
        {"   12", 12},
        {"+12", 12},
        {"-12", -12},
        {"  -0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$1F", 31},
        {"$ff", 255},
        {"0x10", 16},
        {"X10", 16},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$000000001", 1},
        // rejected
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {"1.0", std::nullopt},
        {"--1", std::nullopt},
        {"- 1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {"$1G", std::nullopt},
        {"\xEF\xBB\xBF" "12", std::nullopt},  // byte-order mark
        {"\t12", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(convertGalleryCode(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace pelicarta
