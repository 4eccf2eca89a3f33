#ifndef LEDTIE_H
#define LEDTIE_H

// Ties the simulated spectrometer to a simulated SMU: while the SMU's output is on,
// the spectrometer sees an LED whose light is proportional to the sourced current;
// with the output off it sees darkness. Test-only.
#include "../instruments/smusimulator.h"

#include "acquisition/driver/wrapper.h"

#include <algorithm>

class LedTie
{
public:
    // shape: the LED's line (peak, width); countsPerMsPerAmp: its intensity at 1 A.
    LedTie(SmuSimulator &sim, int device, const SimulatedLight &shape, double countsPerMsPerAmp)
        : m_sim(sim), m_device(device), m_shape(shape), m_scale(countsPerMsPerAmp)
    {
        apply(sim.state());
        sim.setStateCallback([this](const SmuSimulator::State &s) { apply(s); });
    }
    ~LedTie() { m_sim.setStateCallback(nullptr); }
    LedTie(const LedTie &) = delete;
    LedTie &operator=(const LedTie &) = delete;

    // The light the spectrometer sees for a state of the SMU.
    static SimulatedLight lightFor(const SmuSimulator::State &s, SimulatedLight shape, double scale)
    {
        const double current = s.outputOn ? std::max(s.curr, 0.0) : 0.0;
        if (current > 0.0) {
            shape.kind = SimulatedLight::Led;
            shape.intensity = current * scale;
        } else {
            shape.kind = SimulatedLight::Dark;
            shape.intensity = 0.0;
        }
        return shape;
    }

private:
    // Runs in the simulator's thread; the driver's set-up is guarded by its own mutex.
    void apply(const SmuSimulator::State &s)
    {
        Wrapper::setSimulatedLight(m_device, lightFor(s, m_shape, m_scale));
    }

    SmuSimulator &m_sim;
    int m_device;
    SimulatedLight m_shape;
    double m_scale;
};

#endif // LEDTIE_H
