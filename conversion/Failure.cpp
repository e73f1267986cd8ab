#include "conversion/Failure.h"

#include <cstring>

namespace quorvex {

Failure SystemFailure(int error, std::string subject) {
    return Failure{std::move(subject), SystemErrorText(error), error};
}

Failure OwnFailure(std::string reason, std::string subject) {
    return Failure{std::move(subject), std::move(reason), 0};
}

Failure Concerning(Failure failure, std::string subject) {
    failure.Subject = std::move(subject);
    return failure;
}

std::string BoxText(const Failure& failure) {
    return failure.Subject.empty() ? failure.Reason : failure.Subject + "\r\r" + failure.Reason;
}

std::string SystemErrorText(int errorNumber) {
    char buffer[256];
    std::string text = ::strerror_r(errorNumber, buffer, sizeof buffer);
    if (text.size() > 255) text.resize(255);
    while (!text.empty()) {
        unsigned char c = static_cast<unsigned char>(text.back());
        if (c == ' ' || c == '.' || c < 0x20 || c == 0x7F)
            text.pop_back();
        else
            break;
    }
    return text;
}

}  // namespace quorvex
