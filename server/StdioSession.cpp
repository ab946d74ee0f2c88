#include "server/StdioSession.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

StdioSession::StdioSession(RpcDispatcher& dispatcher, int input, std::ostream& out, EndHandler ended,
                           std::size_t maxLineSize)
    : m_dispatcher(dispatcher),
      m_input(input),
      m_out(out),
      m_ended(std::move(ended)),
      m_maxLineSize(maxLineSize),
      m_buffer(maxLineSize),
      m_notifier(input, QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { ReadReady(); });
}

void StdioSession::ReadReady() {
    if (m_over) {
        return;
    }
    char bytes[65536];
    const ssize_t got = ::read(m_input, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // A failed read ends the input as its end does: nothing more can come from it.
    if (got <= 0) {
        m_buffer.Close();
    } else {
        m_buffer.Append(std::string_view(bytes, static_cast<std::size_t>(got)));
    }
    AnswerLines();
}

void StdioSession::AnswerLines() {
    while (std::optional<LineReader::Result> read = m_buffer.Next()) {
        if (read->status == LineReader::Status::End) {
            End(RpcServer::EndReason::EndOfInput);
            return;
        }
        if (read->status == LineReader::Status::Oversized) {
            if (!Send(m_dispatcher.RefuseOversized(read->size, m_maxLineSize))) {
                End(RpcServer::EndReason::OutputClosed);
                return;
            }
            continue;
        }
        // A call may run a loop of its own (a message box over the shown window); the input waits
        // until it is answered, so calls are neither nested nor answered out of order.
        m_notifier.setEnabled(false);
        RpcDispatcher::Outcome outcome = m_dispatcher.HandleLine(read->line);
        m_notifier.setEnabled(true);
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
    m_out << reply << '\n';
    m_out.flush();
    return static_cast<bool>(m_out);
}

void StdioSession::End(RpcServer::EndReason reason) {
    m_over = true;
    m_notifier.setEnabled(false);
    m_ended(reason);
}
