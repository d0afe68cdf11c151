// The console's pickers: the remembered vault choices for a combo box, folder and file dialogs with the console's
// settings, a computer picker, and the vault address and vault folder dialogs. Every dialog is modal over owner (a
// handle of the control library's dialogs; null or unknown: no owner) and runs on the console's user-interface
// thread. Unless a function says otherwise, a cancelled or failed dialog leaves the caller's values as they were.
#pragma once

#include <Base/Export.h>
#include <Base/Types.h>
#include <Com/AutomationTypes.h>

CV_BEGIN_EXPORTS

// The buffers the path and computer pickers fill, in characters with the terminator.
constexpr size_t KS_BROWSE_PATH_CHARS = 260;
constexpr size_t KS_BROWSE_COMPUTER_CHARS = 261;

// Empties the combo box (a control of a dialog; null: nothing) and adds the remembered vault choices, newest
// first, each as computer, "\" and data store (the data store alone for an empty computer).
void KsFillRememberedVaults(HWND comboBox);

// A chooser of file-system folders, starting at this computer's top folder when fromMyComputer or fromNetwork
// is set (no network neighbourhood is kept apart here), else at the user's desktop folder. Non-zero with the chosen
// folder in path (KS_BROWSE_PATH_CHARS characters); 0 when cancelled or when the folder does not fit the buffer.
BOOL KsBrowseForFolder(HWND owner, LPWSTR path, LPCWSTR title, BOOL fromMyComputer, BOOL fromNetwork);

// The open (save 0) or save dialog. Title, filter and default extension are strings of the program's string table
// (0: none); the filter holds "\n"-separated pairs of a description and ";"-separated patterns, ended by an empty
// entry ("*.*" stands for every file). path (KS_BROWSE_PATH_CHARS characters) names the file to start from; a path
// of an existing folder opens the dialog in that folder with an empty name. The open form asks for an existing
// file. Non-zero with the chosen file in path; 0 when cancelled or when the name does not fit the buffer.
BOOL KsGetFileName(HWND owner, BOOL save, LPWSTR path, UINT titleId, UINT filterId, UINT defaultExtensionId);

// A pick list of the computers known here: this computer, the computers the remote calls have an entry for, and
// those the user stored credentials for. S_OK with *computer (the caller's) when one was chosen; S_FALSE with a
// null *computer when nothing was; a failure when the list cannot be made (no user interface, E_POINTER).
HRESULT KsPickComputer(HWND owner, BSTR* computer);
// KsPickComputer; when that fails, an entry of the computer's name titled title, starting with the name in the
// buffer (KS_BROWSE_COMPUTER_CHARS characters). Non-zero with the chosen name in the buffer.
BOOL KsBrowseForComputer(HWND owner, LPWSTR name, LPCWSTR title);

// The vault address dialog over the values given (every pointer may be null: not asked for). The object part
// shows when objectId or objectPath is asked for, the date part when date or noDate is. Non-zero when the
// administrator confirmed: each value asked for is replaced (the caller's old BSTRs freed): computer, data store,
// vault, furtherText (the address as the pickers show it), objectId and objectPath (null when no object was
// chosen), *noDate (1: the latest state) and *date (0 with the latest state).
BOOL KsShowVaultAddressDialog(HWND owner, LPCWSTR title, BSTR* computer, BSTR* dataStore, BSTR* vault,
                              BSTR* furtherText, BSTR* objectId, BSTR* objectPath, int* noDate, DATE* date);
// The dialog with only the computer and the data store.
BOOL KsChooseVault(HWND owner, LPCWSTR title, BSTR* computer, BSTR* dataStore);
// Edits a vault location text (*location, may be null; a text without computer means homeComputer) in the vault
// address dialog, with the object part when withObject and the date part when withDate. Non-zero when a new text
// replaced *location (the old one freed); a computer that is homeComputer is left out of it. furtherText and
// objectPath (may be null) receive the dialog's values.
BOOL KsEditVaultAddress(HWND owner, LPCWSTR homeComputer, BSTR* location, BSTR* furtherText, BSTR* objectPath,
                        BOOL withDate, BOOL withObject);

// Opens the vault (dataStore, and vault when given) on computer and shows its folder tree with prompt. Non-zero
// when the steps that ran succeeded; when the administrator chose a folder, *path (the old one freed) is its path
// in the vault ("\" and the display names). 0 without a data store or when the vault cannot be opened.
BOOL KsBrowseVaultFolder(HWND owner, LPCWSTR computer, LPCWSTR dataStore, LPCWSTR vault, LONGLONG option,
                         LPCWSTR prompt, BSTR* path);

CV_END_EXPORTS
