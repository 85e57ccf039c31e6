"""Password hashes kept in server.db: PBKDF2-HMAC-SHA256 with a random salt,
stored as "pbkdf2_sha256$<iterations>$<salt hex>$<hash hex>"."""
import hashlib
import hmac
import os

ALGORITHM = "pbkdf2_sha256"
ITERATIONS = 100000


def _derive(password, salt, iterations):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations)


def hash_password(password):
    salt = os.urandom(16)
    return "%s$%d$%s$%s" % (ALGORITHM, ITERATIONS, salt.hex(),
                            _derive(password, salt, ITERATIONS).hex())


def verify(password, stored):
    """True when password gives the stored hash; anything malformed is False."""
    try:
        algorithm, iterations, salt, digest = (stored or "").split("$")
        if algorithm != ALGORITHM:
            return False
        derived = _derive(password, bytes.fromhex(salt), int(iterations))
    except (ValueError, TypeError):
        return False
    return hmac.compare_digest(derived.hex(), digest)
