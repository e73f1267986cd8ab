// A conversion host that records what the run asks of it.
#pragma once

#include "conversion/ConversionRun.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvex::test {

class RecordingHost : public ConversionHost {
public:
    explicit RecordingHost(ConversionState* state = nullptr) : state_(state) {}

    bool answer = true;                    // the answer to AskYesNo
    std::function<void(long)> onMessages;  // called from ProcessMessages with its call number
    std::function<void(int)> onProgress;   // called from ShowProgress

    std::vector<std::string> calls;  // "PlaySound KavoBeep", "AskYesNo ...", "BeginWork", ...
    std::vector<std::string> errors;
    std::vector<int> progress;
    long messageCalls = 0;
    bool busyDuringWork = true;  // Busy was true at every progress report

    void PlaySound(const std::string& name) override { calls.push_back("PlaySound " + name); }
    // Both recorded as the window shows them, "SUBJECT\r\rTEXT".
    bool AskYesNo(const std::string& subject, const std::string& question) override {
        calls.push_back("AskYesNo " + subject + "\r\r" + question);
        return answer;
    }
    void ShowError(const Failure& failure) override {
        calls.push_back("ShowError");
        errors.push_back(BoxText(failure));
    }
    void BeginWork() override { calls.push_back("BeginWork"); }
    void ShowProgress(int percent) override {
        progress.push_back(percent);
        if (state_ && !state_->Busy) busyDuringWork = false;
        if (onProgress) onProgress(percent);
    }
    void ProcessMessages() override {
        ++messageCalls;
        if (onMessages) onMessages(messageCalls);
    }
    void EndWork() override { calls.push_back("EndWork"); }

private:
    ConversionState* state_;
};

}  // namespace quorvex::test
