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
