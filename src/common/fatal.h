#pragma once
// "The program ends": the engine shows its box and then throws FatalError; only
// main() ends the process, so windows, the managed server and files close cleanly.

#include <QString>

#include <stdexcept>

namespace merota {

class FatalError : public std::runtime_error {
public:
    explicit FatalError(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

}  // namespace merota

namespace merota {

// Broken data met in the middle of a command (a day type longer than a day, a
// circular network …): the box has been shown; the command (a Start, a reload)
// stops, and the program keeps running so the planner can mend the data. The
// desktop program catches it in the command's handler; merota-cli exits
// non-zero with the reason.
class CommandAborted : public std::runtime_error {
public:
    explicit CommandAborted(const QString& reason) : std::runtime_error(reason.toStdString()), reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

}  // namespace merota
