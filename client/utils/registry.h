#pragma once
// Registry values outside Qt's settings store: the URL-scheme registration,
// the shell-extension switch, administrator preconfiguration and start at
// log-on. The registry is the INI key store of platform/key-store.h; the
// machine-wide side is read-only.
#include <QString>
#include <QVariant>

#include "platform/key-store.h"

using HKEY = DrovKeyRoot;
inline constexpr HKEY HKEY_CURRENT_USER = DROV_KEY_ROOT_CURRENT_USER;
inline constexpr HKEY HKEY_LOCAL_MACHINE = DROV_KEY_ROOT_LOCAL_MACHINE;

inline constexpr quint32 REG_NONE = DROV_KEY_TYPE_NONE;
inline constexpr quint32 REG_SZ = DROV_KEY_TYPE_SZ;
inline constexpr quint32 REG_EXPAND_SZ = DROV_KEY_TYPE_EXPAND_SZ;
inline constexpr quint32 REG_BINARY = DROV_KEY_TYPE_BINARY;
inline constexpr quint32 REG_DWORD = DROV_KEY_TYPE_DWORD;

// One registry value to write, read, test or delete.
class RegElement
{
public:
    RegElement(HKEY root, const QString &key, const QString &name, const QString &value,
               bool expand = false);
    RegElement(HKEY root, const QString &key, const QString &name, quint32 value);

    // Creates the key when needed; 0, or -1 when the value cannot be written.
    int add();
    // Fills the value and type from the store; left empty when absent.
    void read();
    void remove();
    bool exists() const;
    // The text for the string types, the number (as a signed int) otherwise.
    QVariant value() const;

    // Deletes root\key\subKey with everything below it; 0 or -1.
    static int removeRegKey(HKEY root, const QString &key, const QString &subKey);

    HKEY root() const { return mRoot; }
    const QString &key() const { return mKey; }
    const QString &name() const { return mName; }
    const QString &stringValue() const { return mStringValue; }
    quint32 dwordValue() const { return mDwordValue; }
    quint32 type() const { return mType; }

private:
    HKEY mRoot;
    QString mKey;
    QString mName;
    QString mStringValue;
    quint32 mDwordValue = 0;
    quint32 mType;
};

int readRegistryInt(HKEY root, const QString &key, const QString &name, bool *found = nullptr,
                    int defaultValue = 0);
QString readRegistryString(HKEY root, const QString &key, const QString &name,
                           bool *found = nullptr, const QString &defaultValue = QString());
// Invalid when absent.
QVariant readRegistryValue(HKEY root, const QString &key, const QString &name);

// Preconfiguration: "SOFTWARE\<brand>" of the current user, then of the
// machine. A value the user has (even empty or 0) wins.
QString preconfigureKeyPath();
int readPreconfigureInt(const QString &name);
QString readPreconfigureString(const QString &name);
QVariant getPreconfigureValue(const QString &name);

// Start at log-on: 1 on, 0 off, -1 when that cannot be told.
int getAutoStart();
// 0, or -1 (turning off an entry that is not there fails too).
int setAutoStart(bool on);
// Nothing to do on this platform; 0.
int applyHideDockIcon(bool hide);
