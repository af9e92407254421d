package eu.korv.tavro;

/** The version of the library. */
public final class LibVersion {
  public int major;
  public int minor;
  public int build;
}
