#pragma once

#include <QString>

// A pseudo-terminal pair: the program under test opens the slave device like a serial port,
// the simulated terminal speaks on the master side. The slave is set raw and held open for the
// pair's lifetime, so that the line keeps its settings between the program's opens.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    QString slavePath() const { return slavePath_; }
    // The terminal vanishes: the program's side sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
