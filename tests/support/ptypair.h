#pragma once

#include <QString>

// A pseudo-terminal pair for the serial programs' tests: the code under test opens the slave
// device like a serial port, a simulated peer speaks on the master side. The slave is set raw
// and held open for the pair's lifetime, so that the line stays up and keeps its settings while
// the code under test has it closed. The master blocks; a peer that polls sets O_NONBLOCK.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return master_ >= 0; }
    int masterFd() const { return master_; }
    QString slavePath() const { return slavePath_; }
    // The peer vanishes: the slave's side sees a hang-up.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
