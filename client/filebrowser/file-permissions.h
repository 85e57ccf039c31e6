#pragma once
// The permissions of files the browser writes: those of the file being
// replaced, else what the user's umask gives a new file; never writable by
// others.
#include <QFileDevice>
#include <QString>

QFileDevice::Permissions ordinaryFilePermissions(const QString &replacedFile);
