#pragma once
// Every message box, confirmation and the busy pointer go through this one
// interface, so the logic runs without a display and tests answer the boxes.
// Texts are Windows-1252.
#include <string>

namespace pelicarta {

enum class MsgIcon { None, Error, Question };
enum class MsgButtons { Ok, YesNoCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    MsgResult defaultButton = MsgResult::Ok;
    bool ownedByMainWindow = false;  // otherwise centred on the screen
};

class Ui {
public:
    virtual ~Ui() = default;
    virtual MsgResult messageBox(const MessageBoxRequest& request) = 0;
    virtual void setBusyCursor(bool busy) = 0;
    // Lets the platform handle the pending user-interface events once.
    virtual void processEvents() = 0;
    // Whether one of the program's modal boxes or dialogs is open now: work
    // driven by the event loop holds at its next step until none is.
    virtual bool modalOpen() { return false; }
};

// "Transferência de Fotos via FTP" in Windows-1252.
extern const char* const kApplicationTitle;

// Plain message box: the application title as caption, one OK button, no icon.
void showPlainMessage(Ui& ui, const std::string& text);
// The application's error box for an error that left a handler: adds a period
// unless the text ends in "." or in a character not above ".".
void showApplicationError(Ui& ui, const std::string& errorText);
std::string withClosingPeriod(const std::string& text);
// Yes/No/Cancel question owned by the main window, No as default: true only for Yes.
bool confirm(Ui& ui, const std::string& text, const std::string& caption);

}  // namespace pelicarta
