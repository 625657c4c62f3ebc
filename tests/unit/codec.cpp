// Value codec: exact bytes of the scalar forms, strict rejection of malformed input without
// crashes or count-driven allocations, views into a shared buffer, inflate and CRC-32.
#include "protocol/codec.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/mod.hpp"

namespace codec_test {

using common::protocol::decode_value;
using common::protocol::DecodeErrorKind;
using common::protocol::encode_value;
using Bytes = std::vector<std::uint8_t>;

// Encodes into a fresh buffer, so the result holds one value's bytes and nothing else.
template <class T>
Bytes encode(const T& value) {
  Bytes out;
  encode_value(value, out);
  return out;
}

// Compresses at level 9 into a buffer of compressBound size, zlib's worst case for this input,
// then shrinks it to the real length. The EXPECT records a failure but still returns the bytes.
Bytes zlib_compress(const Bytes& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Exact encodings

struct ExactCase {
  std::string name;
  // Closures erase the value's type, so cases of different types share one vector.
  std::function<Bytes()> encode;
  Bytes expected;
  // Decodes the given bytes back and compares them with the captured value.
  std::function<bool(const Bytes&)> decodes_back;
};

// Both lambdas capture the value by copy, so each case checks encoding and decoding of the same
// value in both directions.
template <class T>
ExactCase exact(std::string name, T value, Bytes expected) {
  return {std::move(name), [value] { return encode(value); }, std::move(expected), [value](const Bytes& bytes) {
            auto decoded = decode_value<T>(bytes);
            return decoded.has_value() && *decoded == value;
          }};
}

// Integers up to 250 take one byte. Marker 0xFB is followed by 2 little-endian bytes, 0xFC by 4
// and 0xFD by 8: 251 gives FB FB 00 and 65536 gives FC 00 00 01 00. Signed values are
// zigzag-mapped first (0→0, -1→1, 1→2, -2→3, 5→10), so i64 min maps to all ones. Enum tags,
// variant indices and counts use the same integer form. Optionals start with a 0/1 presence byte,
// and f32 is its 4 IEEE bytes in little-endian order.
TEST(Codec, ScalarsEncodeToTheDocumentedBytes) {
  const std::vector<ExactCase> cases = {
      exact<std::uint64_t>("u64 0", 0, {0x00}),
      exact<std::uint64_t>("u64 250", 250, {0xFA}),
      exact<std::uint64_t>("u64 251", 251, {0xFB, 0xFB, 0x00}),
      exact<std::uint64_t>("u64 65535", 65535, {0xFB, 0xFF, 0xFF}),
      exact<std::uint64_t>("u64 65536", 65536, {0xFC, 0x00, 0x00, 0x01, 0x00}),
      exact<std::uint64_t>("u64 2^32", std::uint64_t{1} << 32, {0xFD, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}),
      exact<std::uint64_t>("u64 max", std::numeric_limits<std::uint64_t>::max(),
                           {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      exact<std::uint32_t>("u32 65536", 65536, {0xFC, 0x00, 0x00, 0x01, 0x00}),
      exact<std::int64_t>("i64 0", 0, {0x00}),
      exact<std::int64_t>("i64 -1", -1, {0x01}),
      exact<std::int64_t>("i64 1", 1, {0x02}),
      exact<std::int64_t>("i64 -2", -2, {0x03}),
      exact<std::int64_t>("i64 5", 5, {0x0A}),
      exact<std::int64_t>("i64 min", std::numeric_limits<std::int64_t>::min(),
                          {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      exact<std::int64_t>("i64 max", std::numeric_limits<std::int64_t>::max(),
                          {0xFD, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
      exact<common::Tier>("i16 min", common::Tier{std::numeric_limits<std::int16_t>::min()}, {0xFB, 0xFF, 0xFF}),
      exact<common::Tier>("i16 -3", common::Tier{-3}, {0x05}),
      exact<bool>("bool true", true, {0x01}),
      exact<float>("f32 1.5", 1.5f, {0x00, 0x00, 0xC0, 0x3F}),
      exact<std::string>("empty string", "", {0x00}),
      exact<std::string>("string", "0.4.3", {0x05, 0x30, 0x2E, 0x34, 0x2E, 0x33}),
      exact<std::string>("utf-8 string", "\xD0\x96", {0x02, 0xD0, 0x96}),
      exact<common::Id>("id", common::Id{"ab"}, {0x02, 'a', 'b'}),
      exact<std::optional<bool>>("absent optional", std::nullopt, {0x00}),
      exact<std::optional<bool>>("optional false", false, {0x01, 0x00}),
      exact<common::Rarity>("enum tag", common::Rarity::Legendary, {0x03}),
      exact<common::IdCollection>("list", common::IdCollection{"a", "b"}, {0x02, 0x01, 'a', 0x01, 'b'}),
      exact<common::Location>("variant with payload", common::Location::Row{"p"}, {0x02, 0x01, 'p'}),
      exact<common::Location>("unit variant", common::Location::Mouse{}, {0x04}),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(), c.expected);
    EXPECT_TRUE(c.decodes_back(c.expected));
  }
}

// A marker wider than the value needs is accepted, provided the type can hold that width. Tier's
// FB 04 00 is zigzag 4, which is 2. Decoding stops after one value, so 07 FF FE yields 7 and
// ignores the rest.
TEST(Codec, LongerIntegerFormsAndTrailingBytesAreAccepted) {
  EXPECT_EQ(decode_value<std::uint64_t>(Bytes{0xFB, 0x05, 0x00}).value(), 5u);
  EXPECT_EQ(decode_value<std::uint64_t>(Bytes{0xFD, 0x05, 0, 0, 0, 0, 0, 0, 0}).value(), 5u);
  EXPECT_EQ(decode_value<std::uint32_t>(Bytes{0xFC, 0x05, 0x00, 0x00, 0x00}).value(), 5u);
  EXPECT_EQ(decode_value<common::Tier>(Bytes{0xFB, 0x04, 0x00}).value(), common::Tier{2});
  EXPECT_EQ(decode_value<common::Rarity>(Bytes{0xFB, 0x02, 0x00}).value(), common::Rarity::Epic);
  EXPECT_EQ(decode_value<std::uint64_t>(Bytes{0x07, 0xFF, 0xFE}).value(), 7u);
}

// ---------------------------------------------------------------------------------------------
// Malformed input

struct MalformedCase {
  std::string name;
  // Erases the decoded type by mapping success to 0, so only the error travels back.
  std::function<common::expected<int, common::protocol::DecodeError>(const Bytes&)> decode;
  Bytes input;
  DecodeErrorKind kind;
};

// The case passes only if decode_value<T> fails with the given kind. The 0 returned on success
// makes the test's ASSERT_FALSE fail.
template <class T>
MalformedCase malformed(std::string name, Bytes input, DecodeErrorKind kind) {
  return {std::move(name),
          [](const Bytes& bytes) -> common::expected<int, common::protocol::DecodeError> {
            auto result = decode_value<T>(bytes);
            if (result) return 0;
            return common::unexpected(result.error());
          },
          std::move(input), kind};
}

// Appends rest after prefix. Used to place huge_count where a Card's kinds count follows the bytes
// of its earlier fields.
Bytes with_prefix(Bytes prefix, const Bytes& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

// Each marker has a width ceiling per type: u32, tags and packet tags allow FC, while i16 and
// Rarity reject wider ones with IntegerTooWide. A 2^60 count must end as UnexpectedEnd once input
// runs out, not as an allocation of that many elements. The UTF-8 cases cover overlong forms,
// surrogates, code points above U+10FFFF and a sequence that the string's length cuts off.
TEST(Codec, MalformedInputIsADecodeError) {
  using K = DecodeErrorKind;
  const Bytes huge_count = {0xFD, 0, 0, 0, 0, 0, 0, 0, 0x10};  // 2^60
  const std::vector<MalformedCase> cases = {
      malformed<std::uint64_t>("empty input", {}, K::UnexpectedEnd),
      malformed<std::uint64_t>("marker FE", {0xFE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                               K::InvalidIntegerMarker),
      malformed<std::uint64_t>("byte FF", {0xFF, 0, 0, 0, 0, 0, 0, 0, 0}, K::InvalidIntegerMarker),
      malformed<std::uint64_t>("marker without its bytes", {0xFB, 0x01}, K::UnexpectedEnd),
      malformed<std::uint32_t>("8-byte marker for u32", {0xFD, 1, 0, 0, 0, 0, 0, 0, 0}, K::IntegerTooWide),
      malformed<common::Tier>("4-byte marker for i16", {0xFC, 1, 0, 0, 0}, K::IntegerTooWide),
      malformed<common::Tier>("8-byte marker for i16", {0xFD, 1, 0, 0, 0, 0, 0, 0, 0}, K::IntegerTooWide),
      malformed<common::Rarity>("8-byte marker for a tag", {0xFD, 1, 0, 0, 0, 0, 0, 0, 0}, K::IntegerTooWide),
      malformed<bool>("bool 2", {0x02}, K::InvalidBool),
      malformed<std::optional<bool>>("presence byte 2", {0x02, 0x00}, K::InvalidPresence),
      malformed<std::optional<bool>>("present without value", {0x01}, K::UnexpectedEnd),
      malformed<float>("short f32", {0x00, 0x00, 0x80}, K::UnexpectedEnd),
      malformed<common::Rarity>("rarity 4", {0x04}, K::InvalidVariant),
      malformed<common::GuiLang>("fifth language", {0x04}, K::InvalidVariant),
      malformed<common::Location>("location 5", {0x05}, K::InvalidVariant),
      malformed<common::CardEffect>("effect 29", {29}, K::InvalidVariant),
      malformed<common::protocol::Packet>("packet tag 64", {64}, K::InvalidVariant),
      malformed<common::protocol::Packet>("packet tag 2^31", {0xFC, 0, 0, 0, 0x80}, K::InvalidVariant),
      malformed<std::string>("string cut short", {0x05, 'a', 'b'}, K::UnexpectedEnd),
      malformed<std::string>("string length 2^60", huge_count, K::UnexpectedEnd),
      malformed<std::string>("lone continuation byte", {0x01, 0x80}, K::InvalidUtf8),
      malformed<std::string>("bad continuation", {0x02, 0xC3, 0x28}, K::InvalidUtf8),
      malformed<std::string>("overlong slash", {0x02, 0xC0, 0xAF}, K::InvalidUtf8),
      malformed<std::string>("overlong 3-byte", {0x03, 0xE0, 0x80, 0xAF}, K::InvalidUtf8),
      malformed<std::string>("surrogate", {0x03, 0xED, 0xA0, 0x80}, K::InvalidUtf8),
      malformed<std::string>("above U+10FFFF", {0x04, 0xF4, 0x90, 0x80, 0x80}, K::InvalidUtf8),
      malformed<std::string>("sequence cut by the length", {0x02, 'a', 0xE2, 0x82, 0xAC}, K::InvalidUtf8),
      malformed<std::string>("invalid after ascii run", {0x0A, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xFF},
                             K::InvalidUtf8),
      malformed<common::Id>("id with bad UTF-8", {0x01, 0xFE}, K::InvalidUtf8),
      malformed<common::Bytes>("bytes length 2^60", huge_count, K::UnexpectedEnd),
      malformed<common::IdCollection>("list of 2^60 ids", huge_count, K::UnexpectedEnd),
      malformed<common::IdCollection>("list longer than its input", {0x03, 0x00, 0x00}, K::UnexpectedEnd),
      malformed<common::Translations>("map of 2^60 entries", huge_count, K::UnexpectedEnd),
      malformed<common::Card>("card with 2^60 kinds",
                              with_prefix({0x00, 0, 0, 0x00, 0, 0, 0x00, 0, 0x00, 0x00, 0x00, 0x00}, huge_count),
                              K::UnexpectedEnd),
      malformed<common::AssetsFile>("2^60 textures", huge_count, K::UnexpectedEnd),
      malformed<std::vector<common::MarketLot>>("2^60 lots", huge_count, K::UnexpectedEnd),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = c.decode(c.input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().text();
    // Every error, whatever its kind, must carry non-empty text.
    EXPECT_FALSE(result.error().text().empty());
  }
}

// Short ASCII strings take a word-at-a-time path; every length around its bounds, alone and in a
// map (where more input follows, and strings are decoded into reused storage), must come back.
TEST(Codec, StringsOfEveryLengthAroundTheShortPathRoundTrip) {
  std::vector<std::string> texts;
  // Lengths 0 through 40 cover each length on both sides of the word-sized steps of the short
  // path.
  for (std::size_t n = 0; n <= 40; ++n) texts.push_back(std::string(n, static_cast<char>('a' + n % 26)) );
  texts.push_back("\xce\xb1\xce\xb2 mixed with ascii");
  // Exactly 16 bytes, a whole number of words with nothing left over.
  texts.push_back("sixteen bytes!!!");
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    Bytes bytes;
    encode_value(text, bytes);
    const auto alone = decode_value<std::string>(bytes);
    ASSERT_TRUE(alone.has_value());
    EXPECT_EQ(*alone, text);
  }
  common::Translations map;
  // Each value comes from the opposite end of the list, so it never matches its own key's text and
  // a mix-up between keys and values shows.
  for (std::size_t i = 0; i < texts.size(); ++i) map["key " + texts[i]] = texts[texts.size() - 1 - i];
  Bytes bytes;
  encode_value(map, bytes);
  const auto decoded = decode_value<common::Translations>(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, map);
}

// The texts embed the offending value: the index and variant count for an enum, the marker in hex
// for a bad integer.
TEST(Codec, ErrorTextsNameTheProblem) {
  EXPECT_EQ(decode_value<common::Rarity>(Bytes{0x07}).error().text(), "invalid variant index 7 of Rarity (4 variants)");
  EXPECT_EQ(decode_value<std::uint64_t>(Bytes{0xFE}).error().text(), "invalid integer marker 0xFE");
  EXPECT_EQ(decode_value<std::uint64_t>(Bytes{}).error().text(), "unexpected end of input");
}

// Every proper prefix, from empty up to one byte short, must fail with UnexpectedEnd. Attack 300
// needs the 2-byte form and 70000 the 4-byte form, so some cuts land inside integers, strings, the
// effect variant and the lists.
TEST(Codec, EveryTruncationOfACardFails) {
  common::Card card;
  card.id = "Knight";
  card.attack = 300;
  card.attack_ids = {"x", "y"};
  card.text = "Sir";
  card.effect = common::CardEffect::ChanceSummon{"Squire", 12.5f};
  card.kinds = {common::CardKind::Human, common::CardKind::Royal};
  card.recipe = common::Recipe{{"iron", 70000}};
  card.extra_flag = true;
  card.listed = true;
  const Bytes bytes = encode(card);
  ASSERT_EQ(decode_value<common::Card>(bytes).value(), card);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    auto result = decode_value<common::Card>(std::span(bytes.data(), n));
    ASSERT_FALSE(result.has_value()) << "prefix of " << n << " bytes";
    EXPECT_EQ(result.error().kind, DecodeErrorKind::UnexpectedEnd);
  }
}

// ---------------------------------------------------------------------------------------------
// Byte strings: copies from a plain span, views into a shared buffer

common::AssetsFile bundle_with_texture(std::size_t size) {
  common::AssetsFile bundle;
  Bytes png(size);
  // Bytes follow i*7 modulo 256, so a copy from the wrong offset would not compare equal.
  for (std::size_t i = 0; i < size; ++i) png[i] = static_cast<std::uint8_t>(i * 7);
  bundle.textures.emplace_back("card_back", common::Bytes(std::move(png)));
  bundle.sounds.emplace_back("gui_click", common::Bytes{1, 2, 3});
  bundle.translations[common::GuiLang::RU]["main_menu.play"] = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C";
  return bundle;
}

// True when the whole byte string lies inside buffer's storage, which shows it is a view rather
// than a copy.
bool points_into(const common::Bytes& bytes, const Bytes& buffer) {
  return bytes.data() >= buffer.data() && bytes.data() + bytes.size() <= buffer.data() + buffer.size();
}

// Without the shared_ptr, byte strings are copied. With it, they are views into the buffer that
// share its ownership. After buffer.reset() and overwriting viewed, only texture still refers to
// it, which watch confirms.
TEST(Codec, SharedBufferDecodingMakesViewsThatKeepTheBufferAlive) {
  const common::AssetsFile bundle = bundle_with_texture(4096);
  auto buffer = std::make_shared<Bytes>(encode(bundle));

  auto copied = decode_value<common::AssetsFile>(*buffer);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(*copied, bundle);
  EXPECT_FALSE(points_into(copied->textures[0].second, *buffer));

  auto viewed = decode_value<common::AssetsFile>(*buffer, buffer);
  ASSERT_TRUE(viewed.has_value());
  EXPECT_EQ(*viewed, bundle);
  EXPECT_TRUE(points_into(viewed->textures[0].second, *buffer));

  const common::Bytes texture = viewed->textures[0].second;
  std::weak_ptr<Bytes> watch = buffer;
  buffer.reset();
  viewed = copied;
  EXPECT_FALSE(watch.expired());  // `texture` still holds the buffer
  EXPECT_EQ(texture, bundle.textures[0].second);
}

// ---------------------------------------------------------------------------------------------
// Inflate and CRC-32

TEST(Inflate, RestoresTheCompressedBytes) {
  Bytes plain(200000);
  // Mixing i with i>>7 keeps the pattern from being a short repeat, so the compressed stream is
  // not trivial.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 7));
  auto inflated = common::protocol::inflate(zlib_compress(plain));
  ASSERT_TRUE(inflated.has_value()) << inflated.error().text();
  EXPECT_EQ(*inflated, plain);

  // An empty payload still has a valid zlib stream and inflates to nothing, whereas zero input
  // bytes, checked at the end of the next test, are an error.
  auto empty = common::protocol::inflate(zlib_compress({}));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(Inflate, DamagedStreamsAreErrors) {
  Bytes plain(50000);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i % 251);
  const Bytes stream = zlib_compress(plain);

  Bytes corrupt = stream;
  // Flips bytes in the compressed data itself.
  for (std::size_t i = 10; i < 40; ++i) corrupt[i] ^= 0x5A;
  Bytes wrong_checksum = stream;
  // The last bytes of a zlib stream are its Adler-32 checksum, so this damages only the check.
  wrong_checksum.back() ^= 0x01;
  const Bytes truncated(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
  const Bytes not_zlib = {'P', 'N', 'G', 0, 1, 2, 3};

  for (const Bytes* input : std::initializer_list<const Bytes*>{&corrupt, &wrong_checksum, &truncated, &not_zlib}) {
    auto result = common::protocol::inflate(*input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, DecodeErrorKind::CorruptCompressed) << result.error().text();
  }
  // Empty input must fail, but the test leaves the kind open.
  EXPECT_FALSE(common::protocol::inflate(Bytes{}).has_value());
}

// A zlib stream that inflates to `mebibytes` MiB of zeros (it has no end). It repeats one
// compressed block, so building it costs little whatever its inflated size.
Bytes zero_bomb(std::size_t mebibytes) {
  const Bytes zeros(std::size_t{1} << 20, 0);
  // The extra 64 bytes leave room beyond compressBound for the sync-flush marker.
  Bytes buffer(compressBound(static_cast<uLong>(zeros.size())) + 64);
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  auto deflate_zeros = [&] {
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    // Z_SYNC_FLUSH ends each call's output on a byte boundary, so separately produced chunks can
    // be joined into one stream.
    EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    EXPECT_EQ(stream.avail_in, 0u);
    return Bytes(buffer.begin(), buffer.end() - stream.avail_out);
  };
  Bytes bomb = deflate_zeros();               // header and the first MiB
  // Its back-references reach only the zeros of the previous MiB, so the chunk stays valid
  // wherever it is repeated.
  const Bytes one_mebibyte = deflate_zeros();  // refers only to zeros before it
  deflateEnd(&stream);
  // The first chunk plus mebibytes - 1 copies gives mebibytes MiB once inflated.
  for (std::size_t i = 1; i < mebibytes; ++i) bomb.insert(bomb.end(), one_mebibyte.begin(), one_mebibyte.end());
  return bomb;
}

TEST(Inflate, StopsAtTheOutputBound) {
  // The >>20 rounds down, and the +1 makes the bomb inflate to more than kMaxInflatedBytes. Its
  // compressed size is under 1 MiB, so only the output bound, not the input size, can stop it.
  const Bytes bomb = zero_bomb((common::protocol::kMaxInflatedBytes >> 20) + 1);
  ASSERT_LT(bomb.size(), std::size_t{1} << 20);
  auto result = common::protocol::inflate(bomb);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, DecodeErrorKind::InflatedTooLarge) << result.error().text();

  // The second argument sets the bound, which is inclusive: 1000 bytes fit a bound of 1000 but not
  // 999.
  const Bytes exact = zlib_compress(Bytes(1000, 9));
  EXPECT_TRUE(common::protocol::inflate(exact, 1000).has_value());
  EXPECT_EQ(common::protocol::inflate(exact, 999).error().kind, DecodeErrorKind::InflatedTooLarge);
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  const std::string text = "123456789";
  EXPECT_EQ(common::protocol::crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            0xCBF43926u);
  // An empty span gives 0.
  EXPECT_EQ(common::protocol::crc32_of({}), 0u);
}

}  // namespace codec_test
