#include "server/Prompter.h"

void StreamPrompter::ShowMessage(std::string_view text) {
    out_ << "vorlatix-server: " << text << '\n' << std::flush;
}
