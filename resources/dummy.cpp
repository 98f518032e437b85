// Carries the compiled-in resources.
