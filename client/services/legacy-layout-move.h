#pragma once
// The one-time move of the folders of earlier versions (~/zelvora_config,
// ~/zelvora_data) into the XDG ones. Every step is a rename, or a write of
// a whole file into place, and the new "zelvora.ini" is written before the
// old one goes: a move cut short leaves the old layout in use or the new
// one, and the next start goes on from where it stopped. A data folder the
// user named elsewhere stays where it is; so does one on another file
// system (it is then named by the new zelvora.ini).
#include <QString>
#include <functional>

struct FolderLayout {
    QString oldConfig;  // ~/zelvora_config
    QString oldData;    // ~/zelvora_data
    QString config;     // $XDG_CONFIG_HOME/zelvora
    QString data;       // $XDG_DATA_HOME/zelvora
    QString state;      // $XDG_STATE_HOME/zelvora: logs, crash reports
    QString cache;      // $XDG_CACHE_HOME/zelvora
};

// The layout for the current environment.
FolderLayout defaultFolderLayout();

// Asked before each step that changes the disk; false stops the move there
// as a crash would (tests cut the move short with it).
using MoveStepGate = std::function<bool()>;

// 0 when there was nothing to move or the move is complete, -1 (logged)
// when it stopped; what was not moved stays usable where it is.
int moveLegacyLayout(const FolderLayout &layout, const MoveStepGate &gate = {});
