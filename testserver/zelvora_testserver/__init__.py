"""A stand-in of the file-sync server for tests, benchmarks and local trial."""
