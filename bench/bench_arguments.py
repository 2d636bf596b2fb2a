"""Command-line pieces the benchmark runners share."""
import sys


def take_option(arguments, name, usage):
    """Removes `name VALUE` from arguments and answers VALUE; None when the
    option is not there. A name without a value ends the run with usage."""
    if name not in arguments:
        return None
    at = arguments.index(name)
    if at + 1 == len(arguments):
        sys.exit(usage)
    value = arguments[at + 1]
    del arguments[at:at + 2]
    return value
