#pragma once

// The property lines of the settings, project and card-stock template files:
// each line names a control property that becomes a key of its file.

#include <QString>
#include <string>
#include <vector>

const std::vector<std::string>& SettingsPropertyLines();
const std::vector<std::string>& ProjectPropertyLines();
const std::vector<std::string>& CardStockPropertyLines();

// The movie a project names: a relative name is taken beside the project file when a file of that
// name lies there; anything else is returned unchanged.
QString ResolveProjectMovie(const QString& projectFile, const QString& movieFile);

// The movie name a project file gets: the name it was read with while that name, taken beside the
// project file, still leads to the movie shown; otherwise the movie shown.
QString ProjectMovieName(const QString& projectFile, const QString& readName, const QString& shownMovie);

// True for a file that exists but holds no project section (a text, a template, anything else):
// it is never opened as a project. A missing file is not such a file: it opens as an empty project.
bool IsNoProjectFile(const QString& fileName);
