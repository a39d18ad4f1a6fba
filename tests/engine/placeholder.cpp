// Placeholder until this area has its tests.
