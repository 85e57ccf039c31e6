// Compiled only so that its target builds the family's precompiled header.
