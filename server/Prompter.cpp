/*
 * Writes the prefixed message to the stream and flushes it immediately.
 */
#include "server/Prompter.h"

void StreamPrompter::ShowMessage(std::string_view text) {
    m_out << "vorlatix-server: " << text << '\n' << std::flush;
}
