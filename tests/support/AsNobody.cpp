/*
 * Runs a callback in a forked child that has become the nobody user and passes its lines back
 * through a pipe, joined with newlines. The parent reads to end of file, reaps the child, expects
 * exit status 0 and splits the text again at newlines.
 */
#include "support/AsNobody.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

std::vector<std::string> LinesAsNobody(const std::function<std::vector<std::string>()>& lines) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        // Group before user, since setgid is refused once the user id is no longer root; exit
        // codes 3 and 4 tell the two failures apart in the printed status.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(3);
        }
        std::string text;
        for (const auto& line : lines()) {
            text += line + '\n';
        }
        const bool written =
            ::write(ends[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(ends[1]);
    // Reading ends at end of file only because the parent has closed its own write end; while any
    // write end stays open, read would block.
    std::string output;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> found;
    std::size_t start = 0;
    // Only text ending in a newline becomes an entry; a line that itself holds a newline comes
    // back as two.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        found.push_back(output.substr(start, end - start));
    }
    return found;
}
