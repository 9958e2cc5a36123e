#pragma once

// Per-channel parameters of the LED channel loop: the level each side aims at and the
// setting item that drives the channel's LED on each side.
class CLight {
public:
    virtual ~CLight() = default;
    virtual int FrontTarget(int channel) const = 0;
    virtual int BackTarget(int channel) const = 0;
    virtual int FrontItem(int channel) const = 0;
    virtual int BackItem(int channel) const = 0;
};
