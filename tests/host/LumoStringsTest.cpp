/*
 * Checks text kept in the layout where a four-byte count sits right before the first character and
 * a null follows the last. The tests build such a string from a QString, then read it back both by
 * its count and up to the first null, and compare the two readings.
 */
#include "host/LumoStrings.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kferrox::lumo;
using namespace Qt::StringLiterals;

namespace {

// Copying with memcpy avoids reading a uint32_t through a pointer to character data.
uint32_t RawPrefix(LumoBStr value)
{
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char *>(value) - sizeof(uint32_t), sizeof(bytes));
    return bytes;
}

TEST(CountedStringTest, PrefixCountsBytesAndTextEndsWithNull)
{
    const QString texto = u"Año ñandú"_s;
    CountedString counted(texto);
    ASSERT_NE(counted.get(), nullptr);
    EXPECT_EQ(RawPrefix(counted.get()), uint32_t(texto.size() * 2));
    EXPECT_EQ(CountedLength(counted.get()), uint32_t(texto.size()));
    EXPECT_EQ(counted.get()[texto.size()], u'\0');
    EXPECT_EQ(FromCounted(counted.get()), texto);
    EXPECT_EQ(FromWide(counted.get()), texto); // a counted string also reads as null-terminated
}

TEST(CountedStringTest, EmbeddedNullsSurviveThePrefix)
{
    // The explicit length 3 keeps the inner null in the QString.
    const QString texto = QStringView(u"a\0b", 3).toString();
    CountedString counted(texto);
    EXPECT_EQ(FromCounted(counted.get()), texto);
    EXPECT_EQ(FromWide(counted.get()), u"a"_s);
}

TEST(CountedStringTest, NullReadsAsEmpty)
{
    EXPECT_TRUE(FromCounted(nullptr).isEmpty());
    EXPECT_TRUE(FromWide(nullptr).isEmpty());
    EXPECT_EQ(CountedLength(nullptr), 0u);
    FreeCounted(nullptr);

    CountedString empty{QStringView()};
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_EQ(RawPrefix(empty.get()), 0u);
    EXPECT_EQ(empty.get()[0], u'\0');
}

} // namespace
