#include "server/StdioSession.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

StdioSession::StdioSession(RpcDispatcher& dispatcher, int input, std::ostream& out, EndHandler ended,
                           std::size_t maxLineSize)
    : dispatcher_(dispatcher),
      input_(input),
      out_(out),
      ended_(std::move(ended)),
      maxLineSize_(maxLineSize),
      buffer_(maxLineSize),
      notifier_(input, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { ReadReady(); });
}

void StdioSession::ReadReady() {
    if (over_) {
        return;
    }
    char bytes[65536];
    const ssize_t got = ::read(input_, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // A failed read ends the input as its end does: nothing more can come from it.
    if (got <= 0) {
        buffer_.Close();
    } else {
        buffer_.Append(std::string_view(bytes, static_cast<std::size_t>(got)));
    }
    AnswerLines();
}

void StdioSession::AnswerLines() {
    while (std::optional<LineReader::Result> read = buffer_.Next()) {
        if (read->status == LineReader::Status::End) {
            End(RpcServer::EndReason::EndOfInput);
            return;
        }
        if (read->status == LineReader::Status::Oversized) {
            if (!Send(dispatcher_.RefuseOversized(read->size, maxLineSize_))) {
                End(RpcServer::EndReason::OutputClosed);
                return;
            }
            continue;
        }
        // A call may run a loop of its own (a message box over the shown window); the input waits
        // until it is answered, so calls are neither nested nor answered out of order.
        notifier_.setEnabled(false);
        RpcDispatcher::Outcome outcome = dispatcher_.HandleLine(read->line);
        notifier_.setEnabled(true);
        if (outcome.reply && !Send(*outcome.reply)) {
            End(RpcServer::EndReason::OutputClosed);
            return;
        }
        if (outcome.endSession) {
            End(RpcServer::EndReason::Requested);
            return;
        }
    }
}

bool StdioSession::Send(const std::string& reply) {
    // Flushed per answer: the client waits for each one before it sends the next call.
    out_ << reply << '\n';
    out_.flush();
    return static_cast<bool>(out_);
}

void StdioSession::End(RpcServer::EndReason reason) {
    over_ = true;
    notifier_.setEnabled(false);
    ended_(reason);
}
