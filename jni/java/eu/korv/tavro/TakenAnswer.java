package eu.korv.tavro;

/** One answer a verification took: the address asked and the SHA-256 of the bytes it answered. */
public final class TakenAnswer {
  /** The address, as the verification asked it. */
  public final String address;
  /** The SHA-256 of the answer's bytes, 64 lower-case hexadecimal digits. */
  public final String sha256;

  public TakenAnswer(String address, String sha256) {
    this.address = address;
    this.sha256 = sha256;
  }

  @Override
  public boolean equals(Object other) {
    if (!(other instanceof TakenAnswer)) return false;
    TakenAnswer answer = (TakenAnswer) other;
    return address.equals(answer.address) && sha256.equals(answer.sha256);
  }

  @Override
  public int hashCode() {
    return 31 * address.hashCode() + sha256.hashCode();
  }

  @Override
  public String toString() {
    return address + " " + sha256;
  }
}
