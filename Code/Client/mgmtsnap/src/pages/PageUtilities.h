// Window utilities that the snap-in's pages and wizards share, and the notification that tells a node its page
// changed something.
#pragma once

#include <Base/Types.h>

#include <QFont>

struct DKSServer6;
struct IDataObject;
class QWidget;

// Shows or hides window unless its own visibility (as set, whether or not its dialog shows yet) already matches
// show. Non-zero when it changed the window; 0 when nothing was done.
BOOL KsShowWindow(HWND window, BOOL show);
// The last "." of fileName that no blank or backslash follows (the dot of an extension); null when there is none.
const char16_t* KsFindExtensionDot(const char16_t* fileName);

// The computer picker the browse buttons show: starts from the name in the buffer (KS_BROWSE_COMPUTER_CHARS
// characters) and replaces it on OK (non-zero). Tests put another in its place.
using KsComputerPicker = BOOL (*)(HWND owner, LPWSTR name, LPCWSTR title);
void KsSetComputerPicker(KsComputerPicker picker);
// Serves a browse button of a computer-name edit: the edit is the control before the button in the dialog's
// order. Its text without leading backslashes starts the picker; on OK the chosen name replaces the edit's text
// and the result is 1, else 0 and the edit keeps its text.
int KsBrowseComputerIntoEdit(HWND dialog, int buttonId, const char16_t* title = nullptr);
// Serves a folder-picker button of a path edit: the edit is the control before the button in the dialog's order.
// Its text as typed starts the picker; on OK the chosen folder replaces it and the result is 1, else 0 and the edit
// keeps its text.
int KsBrowseFolderIntoEdit(HWND dialog, int buttonId, const char16_t* title);
// The edit control that a browse button serves: the dialog's control placed just before it; null when none.
HWND KsEditBeforeButton(HWND dialog, int buttonId);

// The font of the title on a wizard's welcome and completion pages: the system's message font made bold, in
// Verdana at 12 points on window's screen. The caller keeps it as long as the title shows.
QFont KsCreateTitleFont(const QWidget* window);

// Marshals data (the node's data object) for the console's main thread and posts the console's property-change
// notification with handle; without data the notification goes without a parameter. The result of reaching the
// console (E_INVALIDARG without a handle), not of the notification.
HRESULT KsPostPropertyChange(IDataObject* data, LONG_PTR handle);

// The vault server of computer through its automation face of server-wide settings, the face that reaches a server
// in another process. The caller owns *settings.
HRESULT KsConnectServerSettings(const char16_t* computer, DKSServer6** settings);
