// Splits a byte source into lines with bounded memory. A line longer than the limit is
// reported once and skipped up to its end; input that ends inside a line of a stream source
// (a connection or device) is reported as cut off. Line numbers count every line, reported or
// not, from 1. A trailing carriage return is removed.
#pragma once

#include "Sources.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pt::host {

// What the run loop reads: lines of a byte stream, or the messages of a message source,
// each of which counts as one line.
class LineInput {
public:
    enum class Status {
        Line,    // `line` holds the next line
        TooLong, // the line numbered lineNumber() exceeded the limit and was skipped
        CutOff,  // the stream ended inside the line numbered lineNumber(); it was dropped
        End,     // no more input
    };
    virtual ~LineInput() = default;
    // The view stays valid until the next call. Throws IoError from the source.
    virtual Status next(std::string_view& line) = 0;
    virtual uint64_t lineNumber() const = 0;
    virtual uint64_t bytesRead() const = 0;
    // Called before every read from the source, that is whenever the reader may block: the
    // run loop flushes its output there, so that a slow stream sees its rows at once while a
    // file is written in large blocks. A message source acknowledges what it handed out only
    // after this call, so no message is acknowledged before its rows were written.
    void setBeforeRead(std::function<void()> fn) { beforeRead_ = std::move(fn); }
    // How a position is written: "NAME:LINE" for lines, "NAME message N" for messages.
    virtual std::string position(std::string_view name, uint64_t n) const {
        return std::string(name) + ":" + std::to_string(n);
    }

protected:
    std::function<void()> beforeRead_;
};

class LineReader final : public LineInput {
public:
    LineReader(ByteSource& src, size_t maxLine);

    Status next(std::string_view& line) override;
    uint64_t lineNumber() const override { return lineNo_; }
    uint64_t bytesRead() const override { return bytesRead_; }

private:
    bool fill();

    ByteSource& src_;
    size_t maxLine_;
    std::vector<char> buf_;
    size_t begin_ = 0, end_ = 0;
    uint64_t lineNo_ = 0;
    uint64_t bytesRead_ = 0;
    bool eof_ = false;
    bool skipping_ = false; // inside an over-long line that was already reported
};

} // namespace pt::host
