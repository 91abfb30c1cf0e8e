#include "settings/cp932.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace owl {
namespace {

// One iconv descriptor per direction and thread; opening one costs more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can. On an invalid or unconvertible sequence calls skip(in, left)
    // to learn how many input bytes to drop, appends the substitute and goes on.
    template <typename Skip>
    Cp932Result convert(std::string_view input, std::string_view substitute, Skip skip)
    {
        Cp932Result result;
        if (!valid()) {
            result.ok = false;
            result.badCount = input.size();
            return result;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &in, &inLeft, &out, &outLeft);
            result.text.append(buffer, static_cast<std::size_t>(out - buffer));
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut short at the end): drop it and substitute.
            const std::size_t drop = std::min(inLeft, std::max<std::size_t>(1, skip(in, inLeft)));
            in += drop;
            inLeft -= drop;
            result.text.append(substitute);
            result.ok = false;
            ++result.badCount;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return result;
    }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts at p (1 for a byte that starts none).
std::size_t utf8SequenceLength(const char* p, std::size_t left)
{
    const auto c = static_cast<unsigned char>(p[0]);
    std::size_t n = 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    if (n > left)
        return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

Converter& toCp932()
{
    thread_local Converter converter("CP932", "UTF-8");
    return converter;
}

Converter& fromCp932()
{
    thread_local Converter converter("UTF-8", "CP932");
    return converter;
}

} // namespace

Cp932Result utf8ToCp932(std::string_view utf8)
{
    return toCp932().convert(utf8, "?",
                             [](const char* p, std::size_t left) { return utf8SequenceLength(p, left); });
}

Cp932Result cp932ToUtf8(std::string_view cp932)
{
    return fromCp932().convert(cp932, "\xEF\xBF\xBD", [](const char* p, std::size_t left) {
        // A lead byte with a byte after it that is no trail byte: drop the lead byte alone,
        // so that an ASCII character after it survives.
        (void)p;
        (void)left;
        return std::size_t{1};
    });
}

bool isCp932Encodable(std::string_view utf8)
{
    return utf8ToCp932(utf8).ok;
}

std::size_t cp932Length(std::string_view utf8)
{
    return utf8ToCp932(utf8).text.size();
}

std::string cutToCp932Bytes(std::string_view utf8, std::size_t maxBytes)
{
    // Walk the UTF-8 characters, adding each one's CP932 length; most texts are short.
    std::size_t used = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t n = utf8SequenceLength(utf8.data() + pos, utf8.size() - pos);
        const std::size_t bytes = cp932Length(utf8.substr(pos, n));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        pos += n;
    }
    return std::string(utf8.substr(0, pos));
}

std::string_view cutCp932Bytes(std::string_view cp932, std::size_t maxBytes)
{
    if (cp932.size() <= maxBytes)
        return cp932;
    std::size_t pos = 0;
    while (pos < maxBytes) {
        const std::size_t n = isCp932LeadByte(static_cast<unsigned char>(cp932[pos])) ? 2 : 1;
        if (pos + n > maxBytes)
            break;
        pos += n;
    }
    return cp932.substr(0, pos);
}

} // namespace owl
