#pragma once
// The updater's log: what the application does to its own bundle and its updates, one
// time-stamped line per message in HOME/Library/Logs/Orvane/updater.log, the last line also
// kept in memory for the page's "Last check" line.

#include <mutex>
#include <string>

namespace update {

// The last line written by upd_log (without its line end); empty until the first line.
class LastLine {
public:
    std::string get() const;
    void set(std::string line);

private:
    mutable std::mutex mutex_;
    std::string line_;
};

extern LastLine UPD_LAST;

// Appends "{YYYY-MM-DD HH:MM:SS} - {message}" (local time, as /bin/date prints it) to the log
// and keeps it in UPD_LAST. Never fails: a line that cannot be written is lost. Any thread.
void upd_log(const std::string& message);

}  // namespace update
