// Unit conversion of the host's numbers.
#ifndef BLOCKMAP_HOST_UNITS_H_
#define BLOCKMAP_HOST_UNITS_H_

// Converts `*value_in` from `from_units` to `to_units` into `*value_out`
// (the two may be the same variable). Units of pressure, area, volumetric
// flow, length, temperature, power, mass flow and heat-transfer coefficient, in any letter case. Nonzero on success; an unknown unit
// leaves the value as it was and returns 0. `scratch` may be null.
int units_adjust(const char* from_units, const char* to_units, double* value_in, double* value_out,
                 char* scratch, const char* empty, const char* mode);

#endif  // BLOCKMAP_HOST_UNITS_H_
