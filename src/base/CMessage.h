#pragma once

// Everything that travels on a message queue between threads. The reader switches on the
// type code, so each concrete class answers one fixed code.
class CMessage {
public:
    // Type codes; no message class produces any other.
    enum TypeCode : int {
        kStart = 0,
        kEnd = 1,
        kLong = 2,
        kCmdError = 4,
        kBuffer = 5,
        kAddressData = 6,
        kImage = 7,
        kPageStart = 8,
        kPageEnd = 9,
        kString = 11,
    };

    virtual ~CMessage() = default;
    virtual int Type() const = 0;

protected:
    CMessage() = default;
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
};
