#include "ShiftJis.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace vel {

namespace {

// One iconv descriptor per direction, per thread (iconv_t is stateful).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert text");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one piece; false when the input does not convert as a whole.
    bool Convert(std::string_view in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char buffer[256];
        std::string result;
        while (inLeft > 0) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            result.append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return false;
        }
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        result.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        out = std::move(result);
        return true;
    }

private:
    iconv_t cd_;
};

Converter& ToSjis() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}
Converter& FromSjis() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

// Length of the UTF-8 sequence starting with byte b (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 1;
}

// Calls f(sjisBytesOfCharacter, utf8Length) for each character in turn.
template <typename F>
void ForEachCharacter(std::string_view utf8, F&& f) {
    std::size_t i = 0;
    std::string piece;
    while (i < utf8.size()) {
        std::size_t n = Utf8SequenceLength(static_cast<unsigned char>(utf8[i]));
        // A sequence cut short or broken by a byte that does not continue it
        // is one stray byte: the bytes after it are characters of their own.
        if (i + n > utf8.size()) n = 1;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
                n = 1;
                break;
            }
        }
        const std::string_view ch = utf8.substr(i, n);
        // (Single characters are assigned by count: GCC 12 at -O3 warns
        // wrongly about the copy of a one-byte view.)
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) {
            piece.assign(1, ch[0]);
        } else if (!ToSjis().Convert(ch, piece)) {
            piece.assign(1, '?');
        }
        if (!f(std::string_view(piece), n)) return;
        i += n;
    }
}

bool IsPlainAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::string ToShiftJis(std::string_view utf8) {
    if (IsPlainAscii(utf8)) return std::string(utf8);
    std::string whole;
    if (ToSjis().Convert(utf8, whole)) return whole;
    // Some characters do not convert: go character by character.
    std::string out;
    ForEachCharacter(utf8, [&](std::string_view sjis, std::size_t) {
        out.append(sjis);
        return true;
    });
    return out;
}

std::string FromShiftJis(std::string_view sjis) {
    if (IsPlainAscii(sjis)) return std::string(sjis);
    std::string whole;
    if (FromSjis().Convert(sjis, whole)) return whole;
    // Decode what decodes; a byte that starts no valid character becomes U+FFFD.
    std::string out;
    std::size_t i = 0;
    std::string piece;
    while (i < sjis.size()) {
        const auto b = static_cast<unsigned char>(sjis[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        const std::size_t n = (lead && i + 1 < sjis.size()) ? 2 : 1;
        if (FromSjis().Convert(sjis.substr(i, n), piece)) {
            out += piece;
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

std::size_t ShiftJisLength(std::string_view utf8) {
    if (IsPlainAscii(utf8)) return utf8.size();
    return ToShiftJis(utf8).size();
}

std::string TruncateShiftJis(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes && IsPlainAscii(utf8)) return std::string(utf8);
    std::size_t bytes = 0;
    std::size_t keep = 0;
    ForEachCharacter(utf8, [&](std::string_view sjis, std::size_t utf8Length) {
        if (bytes + sjis.size() > maxBytes) return false;
        bytes += sjis.size();
        keep += utf8Length;
        return true;
    });
    return std::string(utf8.substr(0, keep));
}

}  // namespace vel
