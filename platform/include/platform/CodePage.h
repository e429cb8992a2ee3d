#pragma once
// The process's 8-bit text code page (the "ANSI code page"): one current page for the whole
// process, Windows-1252 unless the program sets another, with conversions to and from UTF-8
// and UTF-16 and the page's case tables. Every case-insensitive comparison and every upper- or
// lower-casing of 8-bit text goes through the tables here, so the whole program agrees on
// which bytes are letters and how they pair.
//
// Double-byte pages (936 Simplified Chinese, 949 Korean) are supported for conversion; their
// case tables map ASCII letters only, and the string helpers below leave the second byte of a
// double-byte character alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page ids as Windows numbers them.
inline constexpr uint32_t kCodePageCentralEurope = 1250;
inline constexpr uint32_t kCodePageCyrillic = 1251;
inline constexpr uint32_t kCodePageWestern = 1252;
inline constexpr uint32_t kCodePageSimplifiedChinese = 936;
inline constexpr uint32_t kCodePageKorean = 949;

// The current page (1252 until SetCodePage changes it).
uint32_t GetCodePage();
// Makes `codePage` current for the whole process. False (nothing changes) for a page that is
// not supported. Meant to be called once at start-up, before threads work on texts.
bool SetCodePage(uint32_t codePage);
bool IsSupportedCodePage(uint32_t codePage);
// The page that texts of a language are written in, by Windows primary language id:
// Czech (5) and Polish (21) 1250, Russian (25) 1251, Chinese (4) 936, Korean (18) 949, every
// other language 1252.
uint32_t CodePageForLanguage(uint16_t primaryLanguage);
// True when `c` starts a two-byte character in the current page (always false for 8-bit pages).
bool IsLeadByte(unsigned char c);
// True when `c` can be the second byte of a two-byte character in the current page: in 936 any
// byte from 0x40 to 0xFE but 0x7F ('\' among them), in 949 letters and bytes from 0x81 up.
// Control bytes, '/', '.' and ':' never are.
bool IsTrailByte(unsigned char c);

// Outcome of a conversion. The output is always complete; what could not be converted became
// '?' (one per unconvertible character, or per ill-formed unit of the input).
enum class TextConversion {
  Ok = 0,        // every character converted
  Replaced = 1,  // characters missing from the target (or from the current page) became '?'
  Invalid = 2,   // the UTF-8 or UTF-16 input was ill-formed (bad bytes, lone surrogates)
};

TextConversion AcpToUtf8(std::string_view text, std::string& out);
TextConversion Utf8ToAcp(std::string_view text, std::string& out);
TextConversion AcpToUtf16(std::string_view text, std::u16string& out);
TextConversion Utf16ToAcp(std::u16string_view text, std::string& out);
TextConversion Utf8ToUtf16(std::string_view text, std::u16string& out);
TextConversion Utf16ToUtf8(std::u16string_view text, std::string& out);
// UTF-16 code units from little-endian bytes as files hold them; an odd last byte is dropped.
std::u16string Utf16FromLittleEndian(const void* bytes, size_t byteCount);

// Case tables of the current page: 256 entries each, indexed by byte value.
const unsigned char* LowerTable();
const unsigned char* UpperTable();
unsigned char ToLower(unsigned char c);
unsigned char ToUpper(unsigned char c);

// The C runtime's case helpers over the current page's tables.
// Stricmp/Strnicmp compare the lower-cased bytes as unsigned values: < 0, 0 or > 0.
int Stricmp(const char* a, const char* b);
int Strnicmp(const char* a, const char* b, size_t count);
// Lower- or upper-case a zero-terminated text in place; answer the text.
char* Strlwr(char* text);
char* Strupr(char* text);
// The same over `length` bytes (texts that carry their length).
void LowerInPlace(char* text, size_t length);
void UpperInPlace(char* text, size_t length);

}  // namespace platform
