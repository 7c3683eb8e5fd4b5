#pragma once

#include <memory>

class TAVROProjects;

// Stands in for the project browser until it is built: tells the user that no
// project could be opened and, when none is stored, how to set up the demo project.
class frmProjectBrowser {
public:
    // Shows one information box and answers False: nothing was opened.
    static bool ProjectBrowser(std::shared_ptr<TAVROProjects> Projects, bool Modal);
};
