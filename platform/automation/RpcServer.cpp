/*
 * Repeats read, answer and send until one of three ends: no more input, an output stream that has
 * failed, or a handler's request to stop.
 */
#include "platform/automation/RpcServer.h"

RpcServer::RpcServer(RpcDispatcher& dispatcher, std::istream& in, std::ostream& out, std::size_t maxLineSize)
    : dispatcher_(dispatcher), reader_(in, maxLineSize), out_(out), maxLineSize_(maxLineSize) {}

RpcServer::EndReason RpcServer::Run() {
    for (;;) {
        LineReader::Result read = reader_.Next();
        if (read.status == LineReader::Status::End) {
            return EndReason::EndOfInput;
        }
        if (read.status == LineReader::Status::Oversized) {
            if (!Send(dispatcher_.RefuseOversized(read.size, maxLineSize_))) {
                return EndReason::OutputClosed;
            }
            continue;
        }
        RpcDispatcher::Outcome outcome = dispatcher_.HandleLine(read.line);
        // The reply goes out before endSession is looked at, so the call that ends the session is
        // still answered. If that send fails, the reason is OutputClosed, not Requested.
        if (outcome.reply && !Send(*outcome.reply)) {
            return EndReason::OutputClosed;
        }
        if (outcome.endSession) {
            return EndReason::Requested;
        }
    }
}

bool RpcServer::Send(const std::string& reply) {
    // Flushed per answer: the client waits for each one before it sends the next call.
    out_ << reply << '\n';
    out_.flush();
    return static_cast<bool>(out_);
}
