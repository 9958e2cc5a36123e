#pragma once

// The source revision the program was built from (git describe: a commit, "-dirty" for
// uncommitted changes), or "unknown" when built outside a git checkout. Shown by --version
// and recorded in traces and support bundles, so a report can be tied to its source.
const char* BuildRevision();
