#pragma once

// Plain-value rules of the "Movie Control" tab.

#include <QString>

// The frames-available caption: a blank, the count, " Frames Available".
QString FramesAvailableCaption(int frameCount);

// A dropped file opens as a project only when its name ends in exactly ".ini" (".INI" is a movie).
bool IsProjectFileName(const QString& fileName);

// The folder part of a file name with its trailing separator ('/' or '\'); "" when it has none.
QString FolderPart(const QString& fileName);
