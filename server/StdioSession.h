// The automation session on the event loop: the client's message lines are read from a file descriptor
// whenever it has something, without a thread of their own, and each call is answered in order on the
// thread that also paints the window, so a call and a repaint never run at once.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstddef>
#include <functional>
#include <ostream>

#include "platform/automation/LineBuffer.h"
#include "platform/automation/RpcDispatcher.h"
#include "platform/automation/RpcServer.h"

class StdioSession {
  public:
    using EndHandler = std::function<void(RpcServer::EndReason)>;

    // Reads `input` (which stays open) once the event loop runs; `ended` is called once, when the input
    // ends, a handler asks to end or the client stops reading.
    StdioSession(RpcDispatcher& dispatcher, int input, std::ostream& out, EndHandler ended,
                 std::size_t maxLineSize = LineReader::kMaxLineSize);
    StdioSession(const StdioSession&) = delete;
    StdioSession& operator=(const StdioSession&) = delete;

  private:
    void ReadReady();
    // Answers every line that has arrived whole, up to the end of the session.
    void AnswerLines();
    bool Send(const std::string& reply);
    void End(RpcServer::EndReason reason);

    RpcDispatcher& m_dispatcher;
    int m_input;
    std::ostream& m_out;
    EndHandler m_ended;
    std::size_t m_maxLineSize;
    LineBuffer m_buffer;
    QSocketNotifier m_notifier;
    bool m_over = false;
};
