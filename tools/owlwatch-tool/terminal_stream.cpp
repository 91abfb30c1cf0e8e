/*
 * Passes text written to the buffer through a filter to a sink stream. Both write paths, single
 * characters and blocks, end in pass(), which shares one pending string between writes. The sink
 * is held by reference and must outlive the buffer, because the destructor still writes to it.
 */
#include "terminal_stream.h"

#include "settings/terminal_text.h"

namespace owltool {

TerminalSafeBuffer::~TerminalSafeBuffer()
{
    pass({}, true);
    m_sink.flush();
}

void TerminalSafeBuffer::pass(std::string text, bool all)
{
    m_pending += text;
    // If a write ends after two bytes of a three-byte character, those two stay pending until the
    // next write, or until the destructor passes all.
    const std::size_t held = all ? 0 : owl::incompleteUtf8Tail(m_pending);
    m_sink << owl::terminalSafe(std::string_view(m_pending).substr(0, m_pending.size() - held), true);
    m_pending.erase(0, m_pending.size() - held);
}

TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    pass(std::string(1, traits_type::to_char_type(c)), false);
    return c;
}

std::streamsize TerminalSafeBuffer::xsputn(const char* data, std::streamsize size)
{
    pass(std::string(data, static_cast<std::size_t>(size)), false);
    return size;
}

int TerminalSafeBuffer::sync()
{
    m_sink.flush();
    return m_sink ? 0 : -1;
}

} // namespace owltool
