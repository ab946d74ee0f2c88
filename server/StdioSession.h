// The automation session on the event loop: the client's message lines are read from a file descriptor
// whenever it has something, without a thread of their own, and each call is answered in order on the
// thread that also paints the window, so a call and a repaint never run at once.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/automation/LineBuffer.h"
#include "platform/automation/RpcDispatcher.h"
#include "platform/automation/RpcServer.h"

class StdioSession {
  public:
    using EndHandler = std::function<void(RpcServer::EndReason)>;

    // Reads `input` and answers on `output` (both stay open) once the event loop runs. `stop`, unless it
    // is -1, turns readable when the session must end at once (a termination signal). `ended` is called
    // once, as soon as the end is known: at the end of input, when a handler asks to end, when the
    // client stops reading or at the stop. It is to end every loop that waits for a user (a box), and
    // the calls already read whole at the end of input are still answered before the session gives the
    // event loop back.
    StdioSession(RpcDispatcher& dispatcher, int input, int output, int stop, EndHandler ended,
                 std::size_t maxLineSize = LineReader::kMaxLineSize);
    StdioSession(const StdioSession&) = delete;
    StdioSession& operator=(const StdioSession&) = delete;

  private:
    void ReadReady();
    void WatchForHangUp();
    // Answers every line that has arrived whole, up to the end of the session.
    void AnswerLines();
    bool Send(const std::string& reply);
    void StopNow();
    void Ending(RpcServer::EndReason reason);
    void Finish();

    RpcDispatcher& m_dispatcher;
    int m_input;
    int m_output;
    int m_stop;
    EndHandler m_ended;
    std::size_t m_maxLineSize;
    LineBuffer m_buffer;
    QSocketNotifier m_notifier;
    std::unique_ptr<QSocketNotifier> m_stopNotifier;
    QTimer m_hangUpWatch;
    bool m_busy = false;
    bool m_inputOver = false;
    bool m_endKnown = false;
    bool m_stopped = false;
    bool m_over = false;
    std::chrono::steady_clock::time_point m_answerDeadline;
};
