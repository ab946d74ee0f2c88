#include "server/StdioSession.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

namespace {

// poll reports a pipe writable when it has room for this much, so a write of no more never blocks.
constexpr std::size_t kPieceSize = PIPE_BUF;

// After the stop the answer of the call in hand still goes out whole to a client that takes it soon;
// one that has stopped reading does not hold up the end.
constexpr std::chrono::milliseconds kAnswerGrace{500};

// How often a hang-up of the input is looked for while reading waits for a call.
constexpr std::chrono::milliseconds kHangUpWatch{100};

bool IsReadable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&ready, 1, 0) == 1;
}

}  // namespace

StdioSession::StdioSession(RpcDispatcher& dispatcher, int input, int output, int stop, EndHandler ended,
                           std::size_t maxLineSize)
    : m_dispatcher(dispatcher),
      m_input(input),
      m_output(output),
      m_stop(stop),
      m_ended(std::move(ended)),
      m_maxLineSize(maxLineSize),
      m_buffer(maxLineSize),
      m_notifier(input, QSocketNotifier::Read) {
    QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { ReadReady(); });
    if (m_stop >= 0) {
        m_stopNotifier = std::make_unique<QSocketNotifier>(m_stop, QSocketNotifier::Read);
        QObject::connect(m_stopNotifier.get(), &QSocketNotifier::activated, [this] {
            StopNow();
            if (!m_busy) {
                Finish();
            }
        });
    }
    m_hangUpWatch.setInterval(kHangUpWatch);
    QObject::connect(&m_hangUpWatch, &QTimer::timeout, [this] { WatchForHangUp(); });
}

void StdioSession::ReadReady() {
    if (m_inputOver || m_over) {
        return;
    }
    // The input is read while a call runs too, so that its end is seen under the call's own box; past
    // a bound the client waits, and only its going away is watched for.
    if (m_busy && m_buffer.Held() >= m_maxLineSize) {
        m_notifier.setEnabled(false);
        m_hangUpWatch.start();
        return;
    }
    char bytes[65536];
    const ssize_t got = ::read(m_input, bytes, sizeof bytes);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // A failed read ends the input as its end does: nothing more can come from it.
    if (got <= 0) {
        m_inputOver = true;
        m_notifier.setEnabled(false);
        m_buffer.Close();
        Ending(RpcServer::EndReason::EndOfInput);
    } else {
        m_buffer.Append(std::string_view(bytes, static_cast<std::size_t>(got)));
    }
    if (!m_busy) {
        AnswerLines();
    }
}

void StdioSession::WatchForHangUp() {
    pollfd state{m_input, POLLRDHUP, 0};
    if (::poll(&state, 1, 0) == 1 && (state.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
        // What it sent before is still read and answered once the call is done.
        m_hangUpWatch.stop();
        Ending(RpcServer::EndReason::EndOfInput);
    }
}

void StdioSession::AnswerLines() {
    while (!m_over) {
        // A signal that came during a long call found no loop running to see it.
        if (!m_stopped && IsReadable(m_stop)) {
            StopNow();
        }
        if (m_stopped) {
            Finish();
            return;
        }
        std::optional<LineReader::Result> read = m_buffer.Next();
        if (!read) {
            return;
        }
        if (read->status == LineReader::Status::End) {
            Finish();
            return;
        }
        std::optional<std::string> reply;
        bool endSession = false;
        if (read->status == LineReader::Status::Oversized) {
            reply = m_dispatcher.RefuseOversized(read->size, m_maxLineSize);
        } else {
            // A call may run a loop of its own (a message box over the shown window); lines that come
            // meanwhile wait until it is answered, so calls are neither nested nor answered out of order.
            m_busy = true;
            RpcDispatcher::Outcome outcome = m_dispatcher.HandleLine(read->line);
            m_busy = false;
            if (!m_inputOver) {
                m_hangUpWatch.stop();
                m_notifier.setEnabled(true);
            }
            reply = std::move(outcome.reply);
            endSession = outcome.endSession;
        }
        if (reply && !Send(*reply)) {
            Ending(RpcServer::EndReason::OutputClosed);
            Finish();
            return;
        }
        if (endSession) {
            Ending(RpcServer::EndReason::Requested);
            Finish();
            return;
        }
    }
}

bool StdioSession::Send(const std::string& reply) {
    const std::string text = reply + '\n';
    std::size_t done = 0;
    while (done < text.size()) {
        pollfd waits[2] = {{m_output, POLLOUT, 0}, {m_stop, POLLIN, 0}};
        const nfds_t count = m_stopped || m_stop < 0 ? 1 : 2;
        int timeout = -1;
        if (m_stopped) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_answerDeadline -
                                                                           std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            timeout = static_cast<int>(left.count());
        }
        const int ready = ::poll(waits, count, timeout);
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready <= 0) {
            continue;
        }
        if (count == 2 && waits[1].revents != 0) {
            StopNow();
            continue;
        }
        if (waits[0].revents == 0) {
            continue;
        }
        const ssize_t written =
            ::write(m_output, text.data() + done, std::min(text.size() - done, kPieceSize));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void StdioSession::StopNow() {
    if (m_stopped) {
        return;
    }
    // What is still unread, a half-sent line included, is dropped: the stop is not the client's end of
    // input, so no line is taken as ended by it.
    m_stopped = true;
    m_inputOver = true;
    m_answerDeadline = std::chrono::steady_clock::now() + kAnswerGrace;
    m_notifier.setEnabled(false);
    if (m_stopNotifier) {
        m_stopNotifier->setEnabled(false);
    }
    m_hangUpWatch.stop();
    Ending(RpcServer::EndReason::Terminated);
}

void StdioSession::Ending(RpcServer::EndReason reason) {
    if (m_endKnown) {
        return;
    }
    m_endKnown = true;
    m_ended(reason);
}

void StdioSession::Finish() {
    m_over = true;
    m_notifier.setEnabled(false);
    if (m_stopNotifier) {
        m_stopNotifier->setEnabled(false);
    }
    m_hangUpWatch.stop();
}
